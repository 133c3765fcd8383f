; The sample installer with a [Run] entry, which puts a checkbox on Setup's
; Finished page below its text: the round trip shows that a failed update's
; text there is whole and the checkbox below it. (updater.isi needs nothing
; more for it.)
#include "..\..\packaging\quorvane.iss"

[Run]
Filename: "{app}\{#MainExe}"; Description: "Start {#AppName}"; \
  Flags: postinstall nowait skipifsilent unchecked
