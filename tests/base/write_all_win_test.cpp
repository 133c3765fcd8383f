// The one WriteFile loop, against real files.
#include "base/write_all_win32.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/os_error.h"
#include "base/unique_handle.h"
#include "win_test_support.h"

namespace {

UniqueFile open_file(const std::u16string& path, DWORD access, DWORD disposition) {
    return UniqueFile(CreateFileW(as_wchar(path), access, FILE_SHARE_READ, nullptr,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Every byte lands, in order, after what the handle's earlier writes put
// there; bytes of every value pass unchanged, text and binary alike.
TEST(WriteAllBytes, WritesEveryByteAtTheHandlesPosition) {
    ScopedTempDir dir;
    const std::u16string path = dir / u"out.bin";
    std::vector<std::uint8_t> binary(200000);
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    {
        UniqueFile file = open_file(path, GENERIC_WRITE, CREATE_NEW);
        ASSERT_TRUE(file);
        ASSERT_TRUE(write_all_bytes(file.get(), std::string_view("head\r\n\0", 7)));
        ASSERT_TRUE(write_all_bytes(file.get(), binary));
        ASSERT_TRUE(write_all_bytes(file.get(), std::string_view()));
        ASSERT_TRUE(write_all_bytes(file.get(), std::string_view("tail")));
    }
    auto text = read_file(path);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), 7 + binary.size() + 4);
    EXPECT_EQ(text->substr(0, 7), std::string("head\r\n\0", 7));
    EXPECT_TRUE(std::equal(binary.begin(), binary.end(), text->begin() + 7, [](std::uint8_t b, char c) {
        return b == static_cast<std::uint8_t>(c);
    })) << "the binary part differs";
    EXPECT_EQ(text->substr(7 + binary.size()), "tail");
}

// A handle that may not write fails with the system's own error, and the
// file stays as it was.
TEST(WriteAllBytes, AFailedWriteIsTheSystemsError) {
    ScopedTempDir dir;
    const std::u16string path = dir / u"read-only-handle.txt";
    ASSERT_TRUE(write_file(path, "before"));
    UniqueFile file = open_file(path, GENERIC_READ, OPEN_EXISTING);
    ASSERT_TRUE(file);
    auto written = write_all_bytes(file.get(), std::string_view("after"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), os_code_error(ERROR_ACCESS_DENIED));
    EXPECT_EQ(written.error().os_code(), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    file.reset();
    EXPECT_EQ(read_file(path), "before");
}

} // namespace
