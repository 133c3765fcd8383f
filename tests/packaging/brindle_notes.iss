; An integrator's own script, written from packaging/README.md: a product
; whose name is not its executable's ("Brindle Notes", BrindleNotes.exe).
; compile_checks.sh compiles it with the real ISCC to see the compile-time
; stops of updater.isi: it gives PayloadDir and UpdaterExe, and MainExe and
; ToolsRouted only in the cases that need them. The round trip installs it
; too, and with ToolsEntryDropped it keeps "#define ToolsRouted" but drops
; the tools entry and its Excludes: a mistake the compile cannot see, which
; Setup names before the updater runs.
[Setup]
AppId={{3C9E1B27-84D5-4F0A-9B6E-5D2A7C41E8F3}
AppName=Brindle Notes
AppVersion=1.0.0
DefaultDirName={autopf}\Brindle Notes
DisableProgramGroupPage=yes
CloseApplications=no
OutputBaseFilename=BrindleNotesSetup

#include "..\..\packaging\updater.isi"

[Files]
#if Defined(ToolsRouted) && !Defined(ToolsEntryDropped)
Source: "{#PayloadDir}\*"; Excludes: "\tools"; DestDir: "{code:PayloadDir}"; \
  Flags: ignoreversion recursesubdirs createallsubdirs
Source: "{#PayloadDir}\tools\*"; DestDir: "{app}\tools"; \
  Flags: ignoreversion recursesubdirs createallsubdirs skipifsourcedoesntexist
#else
; The mistake the include must catch: "tools" would go through "_".
Source: "{#PayloadDir}\*"; DestDir: "{code:PayloadDir}"; \
  Flags: ignoreversion recursesubdirs createallsubdirs
#endif

[Code]
// The script's own event functions stay beside updater.isi's (which hooks
// them with event attributes): the good script must still compile.
function NextButtonClick(CurPageID: Integer): Boolean;
begin
  Result := True;
end;

function PrepareToInstall(var NeedsRestart: Boolean): String;
begin
  Result := '';
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep = ssDone then
    Log('Brindle Notes is set up');
end;
