// What the parse mode prints for each real log in tests/data/unins: the
// native summary test and the test of the program under Wine compare with it.
#pragma once

#include <string>

struct FixtureSummary {
    const char* file;
    std::string text;
};

inline const FixtureSummary FIXTURE_SUMMARIES[] = {
    // The lines come in ascending order of type; only the path records' counts differ.
    {"a-plain32.unins000.dat",
     "Header, id: Inno Setup Uninstall Log (b), app id: {6A1C7F1E-2B1D-4C55-9E55-0F0A0B0C0D0E}, app name: "
     "Quorvane, version: 1048, num recs: 31, end offset: 5689, flags: 0xa1, crc: 0x3215f804\n"
     "Records 0x10 1\nRecords 0x11 1\nRecords 0x20 1\nRecords 0x80 1\nRecords 0x81 10\nRecords 0x82 9\n"
     "Records 0x84 1\nRecords 0x85 1\nRecords 0x86 2\nRecords 0x88 1\nRecords 0x89 1\nRecords 0x8b 1\nRecords 0x8c "
     "1\n"},
    {"b-mode64.unins000.dat",
     "Header, id: Inno Setup Uninstall Log (b) 64-bit, app id: {6A1C7F1E-2B1D-4C55-9E55-0F0A0B0C0D0E}, app "
     "name: Quorvane, version: 1048, num recs: 31, end offset: 5689, flags: 0xa1, crc: 0xfe1fb1c3\n"
     "Records 0x10 1\nRecords 0x11 1\nRecords 0x20 1\nRecords 0x80 1\nRecords 0x81 10\nRecords 0x82 9\n"
     "Records 0x84 1\nRecords 0x85 1\nRecords 0x86 2\nRecords 0x88 1\nRecords 0x89 1\nRecords 0x8b 1\nRecords 0x8c "
     "1\n"},
    {"c-update-fresh.unins000.dat",
     "Header, id: Inno Setup Uninstall Log (b), app id: {6A1C7F1E-2B1D-4C55-9E55-0F0A0B0C0D0E}, app name: "
     "Quorvane, version: 1048, num recs: 34, end offset: 6433, flags: 0xa1, crc: 0x9b0b2764\n"
     "Records 0x10 1\nRecords 0x11 1\nRecords 0x20 1\nRecords 0x80 1\nRecords 0x81 12\nRecords 0x82 10\n"
     "Records 0x84 1\nRecords 0x85 1\nRecords 0x86 2\nRecords 0x88 1\nRecords 0x89 1\nRecords 0x8b 1\nRecords 0x8c "
     "1\n"},
};
