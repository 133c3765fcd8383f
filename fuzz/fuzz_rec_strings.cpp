// A path record's data from arbitrary bytes: a list that decodes encodes back
// to exactly the same bytes, and rebasing it equals rebasing the decoded texts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/win_path.h"
#include "model/filerec/rebase.h"
#include "model/filerec/rec_strings.h"

namespace {

void require(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto list = decode_rec_strings(bytes);
    if (!list) return 0;
    auto encoded = encode_rec_strings(*list);
    require(std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.end()));

    FileRec rec{FileRecType::Type82, 0, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    for (std::u16string_view root : {u"C:\\P\\U", u"C:\\Users\\Public\\Programs\\Quorvane\\_", u"C:\\U"}) {
        auto rebased = rebase(rec, root);
        require(rebased.has_value());
        // The rebase works on the bytes; it must agree with doing it on texts.
        auto parent = *parent_path(root);
        RecStringList expected = *list;
        for (auto& text : expected)
            if (text.starts_with(root) && (text.size() == root.size() || text[root.size()] == u'\\' ||
                                           text[root.size()] == u'/'))
                text.replace(0, root.size(), parent);
        require(rebased->data == encode_rec_strings(expected));
        auto all = rebase_all(std::vector<FileRec>{rec}, root);
        require(all.has_value() && all->size() == 1 && (*all)[0] == *rebased);
    }
    return 0;
}
