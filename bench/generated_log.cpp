/*
 * Builds an uninstall log in memory, with pseudo-random records up to a requested stream size.
 * generate_log fills in the header, adds two fixed-size opening records, then picks record kinds
 * by weight until the size is reached. The helpers for paths and opaque bytes all advance the one
 * Random it owns, so an added or removed draw changes the records that follow.
 */
#include "generated_log.h"

#include "model/filerec/rec_strings.h"

namespace {

// xorshift: the same log on every run and machine.
struct Random {
    // The seed must not be zero: xorshift would then return zero forever.
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
    // The result is 0 to n - 1, and n must not be zero.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// folder draws with below(15), so that number must change with this list. The check mark has a
// nonzero high byte in UTF-16, unlike the other characters here.
const char16_t* const WORDS[] = {u"data", u"resources", u"extbin", u"locales", u"plugins", u"nested", u"deeper",
                                 u"images", u"themes", u"docs", u"lib", u"résumé", u"config", u"cache ✓", u"shared"};
const char16_t* const EXTENSIONS[] = {u".dll", u".exe", u".txt", u".json", u".png", u".pak", u".dat", u".cfg"};

std::u16string folder(Random& r) {
    std::u16string path = BENCH_UPDATE_FOLDER;
    // One to four folders below the update folder.
    for (std::uint32_t depth = 1 + r.below(4); depth > 0; --depth) {
        path += u'\\';
        path += WORDS[r.below(15)];
    }
    return path;
}

std::u16string file_name(Random& r) {
    std::u16string name;
    // 4 to 17 lowercase letters before the extension.
    for (std::uint32_t n = 4 + r.below(14); n > 0; --n) name += static_cast<char16_t>(u'a' + r.below(26));
    return name + EXTENSIONS[r.below(8)];
}

std::vector<std::uint8_t> opaque(Random& r, std::size_t n) {
    std::vector<std::uint8_t> b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(r.next());
    return b;
}

} // namespace

UninstallLog generate_log(std::uint64_t bytes) {
    Random r;
    UninstallLog log;
    log.header.id = "Inno Setup Uninstall Log (b)";
    log.header.app_id = "{6A1C7F1E-2B1D-4C55-9E55-0F0A0B0C0D0E}";
    log.header.app_name = "Quorvane";
    log.header.version = 1048;
    log.header.flags = 0xa1;
    std::uint64_t total = 0;
    auto add = [&](FileRecType typ, std::uint32_t extra, std::vector<std::uint8_t> data) {
        // A record takes a 10-byte head (type 2, extra 4, length 4) plus its data, so 115 bytes
        // count as 125. The size is added before the move empties the vector.
        total += 10 + data.size();
        log.recs.push_back(FileRec{typ, extra, std::move(data)});
    };
    add(FileRecType::Type10, 0, opaque(r, 115));
    add(FileRecType::Type20, 0x86040100, opaque(r, 2090));
    // Stops at the first record that reaches the target, so the total may overshoot by part of one
    // record. The two records above already make 2225 bytes.
    while (total < bytes) {
        std::uint32_t pick = r.below(100);
        // Out of 100 picks, 78 are files, 15 folders, 3 outside paths and 4 opaque records, split
        // evenly between two types.
        if (pick < 78) {
            add(FileRecType::Type82, 0, encode_rec_strings({folder(r) + u"\\" + file_name(r), u"", u"", u"", u""}));
        } else if (pick < 93) {
            add(FileRecType::Type81, 2, encode_rec_strings({folder(r)}));
        } else if (pick < 96) {
            // Paths outside the update folder stay as they are.
            add(FileRecType::Type82, 0x20,
                encode_rec_strings({u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\" + file_name(r)}));
        } else {
            add(pick < 98 ? FileRecType::Type86 : FileRecType::Type88, 0x80000002, opaque(r, 40 + r.below(160)));
        }
    }
    // The count is known only after the loop.
    log.header.num_recs = static_cast<std::uint32_t>(log.recs.size());
    return log;
}
