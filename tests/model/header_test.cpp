// The 448-byte header: its checks in their order, the builder and the text form.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "model/header.h"
#include "model_test_bytes.h"

namespace {

// Leaves the end offset, the crc and the reserved bytes at their defaults. Tests that compare a
// parsed header with this one must fill in the first two themselves.
Header sample() {
    Header h;
    h.id = std::string(LOG_ID);
    h.app_id = "{6A1C7F1E}";
    h.app_name = "Quorvane";
    h.version = 1048;
    h.num_recs = 31;
    h.flags = 0xa1;
    return h;
}

// If the build fails, the failure is recorded and a zeroed image is returned, so a caller can
// still index into it.
HeaderImage image_of(const Header& h, std::uint32_t end = 5689) {
    auto image = build_header(h, end);
    EXPECT_TRUE(image);
    return image.value_or(HeaderImage{});
}

// The crc covers the first 444 bytes and is stored in the last four of the 448. It has to be
// called after the last change to an image, or the parser stops at the crc check.
void fix_crc(HeaderImage& image) {
    store_le32(&image[444], crc32(std::span(image).first(444)));
}

TEST(Header, BuiltImageParsesBack) {
    Header h = sample();
    h.crc = 0x12345678;       // neither is used by the builder
    h.end_offset = 1;
    HeaderImage image = image_of(h, 5689);
    EXPECT_EQ(load_le32(&image[328]), 5689u);
    EXPECT_EQ(load_le32(&image[444]), crc32(std::span(image).first(444)));
    auto back = parse_header(image);
    ASSERT_TRUE(back) << back.error().text();
    Header expected = sample();
    expected.end_offset = 5689;
    expected.crc = load_le32(&image[444]);
    EXPECT_EQ(*back, expected);
}

// The cases with two faults fix the order. The id must be readable text before the crc is looked
// at, the crc comes before the value of the id, and that value comes before the version. An
// unreadable app id is reported before an unreadable app name.
TEST(Header, ChecksComeInTheirOrder) {
    auto set_text = [](std::size_t offset, std::size_t width, std::string text) {
        // Captures by value because the returned function outlives the arguments. The field is
        // cleared first so that a shorter text leaves nothing of the old one behind. A text as
        // long as the field, such as the 64 letters I, leaves no zero at its end.
        return [=](HeaderImage& im) {
            std::memset(&im[offset], 0, width);
            std::memcpy(&im[offset], text.data(), std::min(width, text.size()));
        };
    };
    struct Case {
        const char* name;
        std::function<void(HeaderImage&)> change;
        // True renews the crc after the change, so that the parser gets past it to the later
        // checks. False leaves the old crc, which no longer fits the changed bytes.
        bool fix;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"id not UTF-8", set_text(0, 64, "Inno\xC3"), false, "Failed to parse header ID"},
        {"app id not UTF-8 (crc right)", set_text(64, 128, "\xFF{id}"), true, "Failed to parse header app ID"},
        {"app name not UTF-8, app id too", [&](HeaderImage& im) { im[64] = 0xFF; im[192] = 0xFF; }, true,
         "Failed to parse header app ID"},
        {"app name not UTF-8", set_text(192, 128, "Qu\xED\xA0\x80"), true, "Failed to parse header app name"},
        {"wrong id and wrong crc", set_text(0, 64, "Other"), false, "CRC32 check failed"},
        {"one reserved byte changed", [](HeaderImage& im) { im[400] ^= 1; }, false, "CRC32 check failed"},
        {"64-bit id", set_text(0, 64, std::string(LOG_ID_64)), true, nullptr},
        {"64-bit id short by one", set_text(0, 64, std::string(LOG_ID_64.substr(0, 34))), true, "Invalid header ID"},
        {"id with a space", set_text(0, 64, std::string(LOG_ID) + " "), true, "Invalid header ID"},
        {"id filling its field", set_text(0, 64, std::string(64, 'I')), true, "Invalid header ID"},
        // 1048 is Inno Setup 6.4, 1054 is 6.7, 1055 is 7.x: one layout.
        {"version 1049", [](HeaderImage& im) { store_le32(&im[320], 1049); }, true, nullptr},
        {"version 1054", [](HeaderImage& im) { store_le32(&im[320], 1054); }, true, nullptr},
        {"version 1055", [](HeaderImage& im) { store_le32(&im[320], 1055); }, true, nullptr},
        {"version 1056", [](HeaderImage& im) { store_le32(&im[320], 1056); }, true, "Header version not supported"},
        {"version 0x7fffffff", [](HeaderImage& im) { store_le32(&im[320], 0x7fffffff); }, true,
         "Header version not supported"},
        {"version 1056 and a bad id", [&](HeaderImage& im) { store_le32(&im[320], 1056); im[0] = 'X'; }, true,
         "Invalid header ID"},
        {"version -1", [](HeaderImage& im) { store_le32(&im[320], 0xFFFFFFFF); }, true, nullptr},
        {"version 0", [](HeaderImage& im) { store_le32(&im[320], 0); }, true, nullptr},
        {"reserved bytes covered by the crc", [](HeaderImage& im) { im[336] = 7; im[443] = 9; }, true, nullptr},
    };
    // The version is signed and has only an upper bound: 0xFFFFFFFF is read as -1 and accepted,
    // while 0x7fffffff is far above 1055 and refused.
    for (auto& c : cases) {
        HeaderImage image = image_of(sample());
        c.change(image);
        if (c.fix) fix_crc(image);
        auto r = parse_header(image);
        if (!c.message) {
            // The streamed text is evaluated only when the check fails, so error() is not asked of
            // a result that holds a value.
            EXPECT_TRUE(r) << c.name << ": " << r.error().text();
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), Error::header_parse(c.message)) << c.name;
    }
}

TEST(Header, ReservedBytesTravelThroughAndAFreshHeaderHasZeros) {
    HeaderImage image = image_of(sample());
    // The reserved bytes run from 336 up to the crc at 444, 108 in all. Offset 336 in the image is
    // therefore index 0 of the header's reserved field.
    store_le32(&image[336], 0x11223344);
    store_le32(&image[340], 0x55);
    fix_crc(image);
    auto h = parse_header(image);
    ASSERT_TRUE(h);
    EXPECT_EQ(load_le32(&h->reserved[0]), 0x11223344u);
    // The end offset must be the one of the first image: it is stored at 328 and covered by the
    // crc, so another value would change both.
    HeaderImage again = image_of(*h, 5689);
    EXPECT_EQ(again, image) << "same fields, same reserved bytes, same crc";

    HeaderImage fresh = image_of(sample());
    EXPECT_EQ(std::vector<std::uint8_t>(fresh.begin() + 336, fresh.begin() + 444), std::vector<std::uint8_t>(108, 0));
}

TEST(Header, TextsAsLongAsTheirFieldsHaveNoTerminator) {
    Header h = sample();
    // The app id fills 64 to 191 and the app name 192 to 319, with no zero between them. A reader
    // that looked for a terminator instead of stopping at the field's width would run from the one
    // text into the other.
    h.app_name = std::string(128, 'n');
    h.app_id = std::string(128, 'i');
    HeaderImage image = image_of(h);
    EXPECT_EQ(image[191], 'i');
    EXPECT_EQ(image[192], 'n');
    EXPECT_EQ(image[319], 'n');
    auto back = parse_header(image);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->app_name, h.app_name);
    EXPECT_EQ(back->app_id, h.app_id);
}

TEST(Header, TextsLongerThanTheirFieldsAreWriteErrors) {
    // Each text is one byte longer than its field, 65 for 64 and 129 for 128. The builder must
    // refuse it rather than cut it.
    struct Case {
        std::function<void(Header&)> change;
        const char* message;
    } cases[] = {
        {[](Header& h) { h.id = std::string(65, 'x'); }, "Failed to write header id to buffer"},
        {[](Header& h) { h.app_id = std::string(129, 'x'); }, "Failed to write header app id to buffer"},
        {[](Header& h) { h.app_name = std::string(129, 'x'); }, "Failed to write header app name to buffer"},
    };
    for (auto& c : cases) {
        Header h = sample();
        c.change(h);
        auto r = build_header(h, 448);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error(), Error::header_write(c.message));
    }
}

TEST(Header, TextForm) {
    Header h = sample();
    h.flags = 0;
    // The hex numbers are printed without leading zeros, so this gives 0xabc0def and a zero gives
    // 0x0. The end offset is printed unsigned and the version signed.
    h.crc = 0x0abc0def;
    h.end_offset = 4294967295u;
    h.version = -3;
    EXPECT_EQ(header_text(h),
              "Header, id: Inno Setup Uninstall Log (b), app id: {6A1C7F1E}, app name: Quorvane, version: -3, "
              "num recs: 31, end offset: 4294967295, flags: 0x0, crc: 0xabc0def");
    h.crc = 0;
    h.flags = 0xFFFFFFFF;
    EXPECT_TRUE(header_text(h).ends_with("flags: 0xffffffff, crc: 0x0"));
}

} // namespace
