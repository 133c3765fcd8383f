// Identifiers shared by the resource script and the code (keep it plain C
// preprocessor so windres can read it).
#pragma once

#define IDD_PROGRESS 1001
#define IDC_PROGRESS_BAR 10001
#define IDI_APPLICATION_ICON 101
