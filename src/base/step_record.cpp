/*
 * Fills a format from left to right, cutting off each part once copied, so a "{}" inside a value
 * is never taken for a placeholder.
 */
#include "base/step_record.h"

std::string fill_record(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string text;
    const std::string_view* value = values.begin();
    for (std::size_t at = format.find(RECORD_VALUE); at != std::string_view::npos && value != values.end();
         at = format.find(RECORD_VALUE)) {
        text.append(format.substr(0, at)).append(*value++);
        format.remove_prefix(at + RECORD_VALUE.size());
    }
    return text.append(format);
}
