// The string lists of path records and rebasing them onto the parent folder.
#include <gtest/gtest.h>

#include "model/filerec/rebase.h"
#include "model/filerec/rec_strings.h"
#include "model_test_bytes.h"

namespace {

// Each case runs both ways, decoding the bytes and encoding the result back, so a reader and a
// writer that disagree about the layout can't both pass. An empty list is the end marker 0xFF
// alone.
TEST(RecStrings, DecodesAndEncodesBackByteForByte) {
    struct Case {
        const char* name;
        Bytes data;
        RecStringList texts;
    } cases[] = {
        {"empty list", {0xFF}, {}},
        {"one text", strings({u"C:\\P\\U\\a"}), {u"C:\\P\\U\\a"}},
        {"empty entries keep their place", strings({u"", u"x", u"", u""}), {u"", u"x", u"", u""}},
        {"surrogate pair", strings({u"\U0001F600"}), {u"\U0001F600"}},
    };
    for (auto& c : cases) {
        auto list = decode_rec_strings(c.data);
        ASSERT_TRUE(list) << c.name << ": " << list.error().text();
        EXPECT_EQ(*list, c.texts) << c.name;
        EXPECT_EQ(encode_rec_strings(*list), c.data) << c.name;
    }
    // Spelled out by hand to pin the layout itself: the marker 0xFE, a four-byte length of zero,
    // no text bytes, then the end marker. An empty entry is therefore still six bytes of list, not
    // a missing entry.
    Bytes empty_entry{0xFE, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(encode_rec_strings({u""}), empty_entry);
}

TEST(RecStrings, RejectsDamagedData) {
    // Takes the head by value and returns it with the tail appended, so calls nest: marker, then
    // length, then text and end marker.
    auto with = [](Bytes head, Bytes tail = {}) {
        head << tail;
        return head;
    };
    // A length is a signed little-endian number, minus the byte count of the UTF-16 text:
    // 0xFFFFFFFE is -2, one code unit. So 0xFFFFFFFD (-3) would split a unit, 0xFFFFFFF0 (-16)
    // asks for more than the three bytes left, and 0x80000000 has no positive counterpart in 32
    // bits. A positive length is refused even when enough bytes follow.
    struct Case {
        const char* name;
        Bytes data;
        const char* message;
    } cases[] = {
        {"no bytes", {}, "Failed to parse file rec string header"},
        {"no end marker", entry(u"a"), "Failed to parse file rec string header"},
        {"two bytes of size", {0xFE, 0, 0}, "Failed to parse file rec string size"},
        {"unpaired high surrogate", with({0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0xD8}, {0xFF}),
         "Failed to parse file rec data string"},
        {"lone low surrogate", with(entry(u"a"), {0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0xDC, 0xFF}),
         "Failed to parse file rec data string"},
        {"positive length", with({0xFE}, with(le32(2), {'a', 0, 0xFF})), "Failed to parse file rec data string"},
        {"odd length", with({0xFE}, with(le32(0xFFFFFFFD), {'a', 0, 'b', 0xFF})),
         "Failed to parse file rec data string"},
        {"length past the data", with({0xFE}, with(le32(0xFFFFFFF0), {'a', 0, 0xFF})),
         "Failed to parse file rec data string"},
        {"most negative length", with({0xFE}, with(le32(0x80000000), {0xFF})), "Failed to parse file rec data string"},
        {"bytes after the end", {0xFF, 0xFF}, "Invalid file rec string header length"},
        {"unknown entry", {0xFD, 0xFF}, "Invalid file rec string header"},
    };
    for (auto& c : cases) {
        auto r = decode_rec_strings(c.data);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), Error::string_decode(c.message)) << c.name;
    }
}

TEST(RecStrings, SurrogatesAreJudgedWhereverTheyStand) {
    // Texts are checked several units at a time with a shorter tail: a
    // surrogate in any lane, and its neighbours D7FF and E000 that are not
    // surrogates, in every place of texts of up to eleven units.
    for (std::size_t length = 1; length <= 11; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            // Built anew for each place, because the checks below overwrite units in it and a
            // leftover surrogate would spoil the next round.
            std::u16string text(length, u'a');
            for (char16_t near : {u'\xD7FF', u'\xE000'}) {
                text[at] = near;
                auto r = decode_rec_strings(strings({text}));
                ASSERT_TRUE(r) << length << " " << at;
                EXPECT_EQ(*r, RecStringList{text});
            }
            text[at] = u'\xDC00';
            EXPECT_FALSE(decode_rec_strings(strings({text}))) << "lone low surrogate, " << length << " " << at;
            // In the last place the text ends right after the high surrogate; elsewhere an
            // ordinary letter follows it. Both must be refused.
            text[at] = u'\xDBFF';
            EXPECT_FALSE(decode_rec_strings(strings({text}))) << "lone high surrogate, " << length << " " << at;
            // A pair needs a second unit, so the last place is left out. DBFF with DFFF is
            // U+10FFFF, the highest code point, and moving it along also splits the pair across
            // two lanes.
            if (at + 1 < length) {
                text[at + 1] = u'\xDFFF';
                auto pair = decode_rec_strings(strings({text}));
                ASSERT_TRUE(pair) << "pair, " << length << " " << at;
                EXPECT_EQ(*pair, RecStringList{text});
            }
        }
    }
}

// The extra data has an arbitrary nonzero value so that tests can see it carried over.
FileRec path_rec(std::initializer_list<std::u16string> texts, FileRecType typ = FileRecType::Type82) {
    return {typ, 0x42, strings(texts)};
}

TEST(Rebase, ReplacesTheRootAtTheBeginningOfEachText) {
    const std::u16string root = u"C:\\App\\update";
    // The root gives way to its parent, here C:\App. Matching is exact in letter case and
    // separators, and only at the start of a text, though either slash may follow the root.
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"C:\\App\\update\\bin\\x.dll", u"C:\\App\\bin\\x.dll"},
        {u"C:\\App\\update", u"C:\\App"},
        // The root must end a component: these only share its first letters.
        {u"C:\\App\\updater.exe", u"C:\\App\\updater.exe"},
        {u"C:\\App\\update_data\\x", u"C:\\App\\update_data\\x"},
        {u"C:\\App\\update/x.dll", u"C:\\App/x.dll"},
        {u"c:\\app\\update\\x.dll", u"c:\\app\\update\\x.dll"},
        {u"C:/App/update/x.dll", u"C:/App/update/x.dll"},
        {u"D:\\C:\\App\\update", u"D:\\C:\\App\\update"},
        {u"", u""},
    };
    for (auto& c : cases) {
        // The second text doesn't match the root and must come through whatever happens to the
        // first.
        auto r = rebase(path_rec({c.in, u"tail"}, FileRecType::Type81), root);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->typ, FileRecType::Type81);
        EXPECT_EQ(r->extra_data, 0x42u);
        EXPECT_EQ(r->data, strings({c.out, u"tail"}));
    }
}

// Dropping \U takes two code units, four bytes, off the path, so the length goes from -16 to -12
// and its low byte from F0 to F4. The text's bytes are put together here without the string list
// encoder.
TEST(Rebase, TheLengthFieldFollowsThePath) {
    auto units = [](const std::u16string& text) {
        Bytes b;
        for (char16_t u : text) b << le16(u);
        return b;
    };
    Bytes in{0xFE, 0xF0, 0xFF, 0xFF, 0xFF};  // L = -16: eight code units
    in << units(u"C:\\P\\U\\a") << Bytes{0xFF};
    Bytes out{0xFE, 0xF4, 0xFF, 0xFF, 0xFF};  // L = -12: six
    out << units(u"C:\\P\\a") << Bytes{0xFF};
    auto r = rebase(FileRec{FileRecType::Type82, 9, in}, u"C:\\P\\U");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (FileRec{FileRecType::Type82, 9, out}));
}

TEST(Rebase, LeavesOtherRecordsAndUnmatchedPathsAlone) {
    FileRec unmatched = path_rec({u"", u"D:\\other", u"", u"{app}\\x"});
    auto r = rebase(unmatched, u"C:\\App\\_");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, unmatched) << "empty entries included";
    // These bytes are no valid string list and an empty root has no parent, so either one would
    // fail a path record.
    FileRec junk{FileRecType::Type83, 1, {0x01, 0x02, 0xFE}};
    auto copied = rebase(junk, u"");
    ASSERT_TRUE(copied) << "not a path record: neither decoded nor the root examined";
    EXPECT_EQ(*copied, junk);
}

TEST(Rebase, RootsWithoutAParentFailAfterTheDataIsDecoded) {
    FileRec good = path_rec({u"C:\\x"});
    std::u16string bad_unicode = u"C:\\App\\";
    bad_unicode += char16_t(0xD800);
    // The lone surrogate stands once in the last component, which the parent would drop, and once
    // in the parent: the whole root has to be valid.
    for (std::u16string root :
         {std::u16string(u"C:\\"), std::u16string(), bad_unicode, std::u16string(u"C:\\\xDC00\\x")}) {
        auto r = rebase(good, root);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), Error::rebase());
    }
    // Both the data and the root are bad here; the decoding error is the one reported.
    auto bad_data = rebase(FileRec{FileRecType::Type81, 0, {0xFD}}, u"C:\\");
    EXPECT_EQ(bad_data.error(), Error::string_decode("Invalid file rec string header"));
    auto upd = rebase(path_rec({u"C:\\Upd\\a"}), u"C:\\Upd");
    ASSERT_TRUE(upd);
    // The parent keeps its separator and the rest brings its own: a plain
    // text replacement, which the system reads as C:\a all the same.
    EXPECT_EQ(upd->data, strings({u"C:\\\\a"}));
}

TEST(Rebase, AllOrTheFirstError) {
    std::vector<FileRec> recs = {FileRec{FileRecType::Type01, 0, {9}}, path_rec({u"C:\\R\\U\\f"}),
                                 FileRec{FileRecType::Type8C, 0, {}}};
    auto all = rebase_all(recs, u"C:\\R\\U");
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0], recs[0]);
    EXPECT_EQ((*all)[1], path_rec({u"C:\\R\\f"}));
    EXPECT_EQ((*all)[2], recs[2]);

    // Two path records are now damaged in different ways. Empty data would give the message about
    // parsing the header, so the one expected below can only come from the earlier record.
    recs[1].data = {0xFF, 0xFF};
    recs.push_back(FileRec{FileRecType::Type81, 0, {}});
    auto first = rebase_all(recs, u"C:\\R\\U");
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), Error::string_decode("Invalid file rec string header length"));
    // Neither record holds paths, so a root without a parent does no harm.
    EXPECT_TRUE(rebase_all({recs[0], recs[2]}, u"C:\\"));
}

// The pass rebases every record into one reused record: nothing of a longer
// earlier one may stay behind.
TEST(Rebase, ARebaserReusesItsOutputWithoutLeftovers) {
    const Rebaser rebaser(u"C:\\R\\U");
    FileRec out;
    FileRec other{FileRecType::Type20, 3, {1, 2}};
    // The long path and the second entry leave the output larger than the next result needs, so
    // stale bytes would show in the comparison.
    ASSERT_TRUE(rebaser.rebase(path_rec({u"C:\\R\\U\\" + std::u16string(300, u'x'), u""}), out));
    ASSERT_TRUE(rebaser.rebase(path_rec({u"C:\\R\\U\\y"}, FileRecType::Type81), out));
    EXPECT_EQ(out, path_rec({u"C:\\R\\y"}, FileRecType::Type81));
    // A record without paths is copied, not encoded, and that route too must replace type, extra
    // data and bytes.
    ASSERT_TRUE(rebaser.rebase(other, out));
    EXPECT_EQ(out, other);
}

} // namespace
