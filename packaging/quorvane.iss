; Quorvane installer that ships the updater (Inno Setup 6.4).
;
; One installer does both jobs:
;   - first install: the application goes straight into {app};
;   - update (the main executable is already in {app}): the complete new
;     version goes into the update folder {app}\_, the uninstaller's files
;     stay in {app}, and at the end Setup runs quorvane-updater.exe, which
;     ends the running application, replaces the old version with the
;     content of "_" and points unins000.dat at the moved files.
;
; Build:
;   ISCC.exe /DAppVersion=2.0.0 /DPayloadDir=C:\build\Quorvane ^
;            /DUpdaterExe=C:\build\quorvane-updater.exe quorvane.iss
; Add /DMode64 for a 64-bit install mode installer.
;
; The payload folder holds the application as it is installed; its
; top-level "tools" folder is installed in place, never through "_"
; (the updater keeps {app}\tools, so it cannot be replaced from "_").
;
; Rules for entries of your own:
;   - everything that belongs to the version goes to {code:PayloadDir}
;     (or a folder below it), not to {app}: on an update, a file written
;     to {app} directly is part of the old installation and is deleted;
;   - never name {app}\_ in an entry that the uninstaller records
;     ([UninstallDelete], [Dirs], ...): the updater rewrites every recorded
;     path below {app}\_ to the same path below {app}, and {app}\_ itself
;     to {app}, so "delete {app}\_ with all its files" would become
;     "delete {app} with all its files".
; Relative paths below are relative to this script's folder.

#ifndef AppVersion
  #define AppVersion "1.0.0"
#endif
#ifndef PayloadDir
  #define PayloadDir "..\dist\Quorvane"
#endif
#ifndef UpdaterExe
  #define UpdaterExe "..\dist\quorvane-updater.exe"
#endif
#define MainExe "Quorvane.exe"
; The updater moves "_" into place; the name is fixed on both sides.
#define UpdateFolder "_"
; Setup's exit code when the files are installed but the updater failed.
#define UpdateFailedExitCode 9

[Setup]
AppId={{6495D582-FB77-417E-972B-4139F50AA7AE}
AppName=Quorvane
AppVersion={#AppVersion}
AppPublisher=Quorvane
DefaultDirName={autopf}\Quorvane
UsePreviousAppDir=yes
DisableProgramGroupPage=yes
UninstallDisplayIcon={app}\{#MainExe}
OutputBaseFilename=QuorvaneSetup-{#AppVersion}
Compression=lzma2
SolidCompression=yes
WizardStyle=modern
; The updater ends running copies of the application itself, after Setup
; has finished; Setup has nothing to close, as it writes nothing in use.
CloseApplications=no
#ifdef Mode64
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
#endif

[InstallDelete]
; Whatever an earlier, interrupted update left in the update folder must
; not be moved into place together with this version.
Type: filesandordirs; Name: "{app}\{#UpdateFolder}"

[Files]
Source: "{#PayloadDir}\*"; Excludes: "\tools"; DestDir: "{code:PayloadDir}"; \
  Flags: ignoreversion recursesubdirs createallsubdirs
Source: "{#PayloadDir}\tools\*"; DestDir: "{app}\tools"; \
  Flags: ignoreversion recursesubdirs createallsubdirs skipifsourcedoesntexist
; Run from Setup's own temporary folder: outside {app}, so the updater is
; never among the files it deletes, and removed by Setup once it has exited.
Source: "{#UpdaterExe}"; DestDir: "{tmp}"; DestName: "quorvane-updater.exe"; \
  Flags: ignoreversion; Check: IsUpdate

[Icons]
Name: "{autoprograms}\Quorvane"; Filename: "{app}\{#MainExe}"

[Code]
var
  UpdateMode: Boolean;
  UpdateFailed: Boolean;

function IsUpdate: Boolean;
begin
  Result := UpdateMode;
end;

// Where the application's files go: {app}, or {app}\_ on an update.
function PayloadDir(Param: String): String;
begin
  if UpdateMode then
    Result := ExpandConstant('{app}\{#UpdateFolder}')
  else
    Result := ExpandConstant('{app}');
end;

procedure RunUpdater;
var
  Params: String;
  ResultCode: Integer;
begin
  // The code path, then the silent flag: the updater's progress window is
  // hidden when Setup itself runs silently.
  Params := AddQuotes(ExpandConstant('{app}\{#MainExe}'));
  if WizardSilent then
    Params := Params + ' true'
  else
    Params := Params + ' false';
  // The working folder is {tmp}: a process's current folder cannot be
  // removed, so it must not lie inside {app}.
  Log('Starting the updater: ' + Params);
  // The updater first waits up to 30 s for a running Quorvane to exit.
  WizardForm.StatusLabel.Caption :=
    'Closing Quorvane and moving the new version into place...';
  if not Exec(ExpandConstant('{tmp}\quorvane-updater.exe'), Params,
              ExpandConstant('{tmp}'), SW_SHOWNORMAL, ewWaitUntilTerminated,
              ResultCode) then
  begin
    Log('The updater could not be started: ' + SysErrorMessage(ResultCode));
    UpdateFailed := True;
  end
  else if ResultCode <> 0 then
  begin
    // The updater has shown its failure report, which names its log file.
    Log('The updater failed with exit code ' + IntToStr(ResultCode));
    UpdateFailed := True;
  end
  else
    Log('The updater finished the update');
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  // Decided once, before the first file is written: a first install puts
  // the main executable into {app}, which must not turn later files into
  // an update.
  if CurStep = ssInstall then
  begin
    UpdateMode := FileExists(ExpandConstant('{app}\{#MainExe}'));
    if UpdateMode then
      Log('Quorvane is installed in ' + ExpandConstant('{app}') + ': updating through "{#UpdateFolder}"')
    else
      Log('First install into ' + ExpandConstant('{app}'));
  end;
  // ssPostInstall comes after Setup has written unins000.dat, which the
  // updater rewrites.
  if (CurStep = ssPostInstall) and UpdateMode then
    RunUpdater;
end;

procedure CurPageChanged(CurPageID: Integer);
begin
  if (CurPageID = wpFinished) and UpdateFailed then
    WizardForm.FinishedLabel.Caption :=
      'Quorvane could not be updated. The message shown before names the ' +
      'log file that tells what went wrong; please attach it to a problem report.';
end;

function GetCustomSetupExitCode: Integer;
begin
  if UpdateFailed then
    Result := {#UpdateFailedExitCode}
  else
    Result := 0;
end;
