; Quorvane installer that ships the updater (Inno Setup 6.4): the sample
; script. The update itself is wired in by updater.isi, included below; its
; header tells the rules for the entries of a script of your own.
;
; Build:
;   ISCC.exe /DAppVersion=2.0.0 /DPayloadDir=C:\build\Quorvane ^
;            /DUpdaterExe=C:\build\quorvane-updater.exe quorvane.iss
; Add /DMode64 for a 64-bit install mode installer (only this script reads
; Mode64: a script of your own needs the two Architectures... lines of
; [Setup] below, without the #ifdef). Another product:
; /DAppName=Tallyfox /DMainExe=Tallyfox.exe /DAppId={{...} (a GUID of its own).
;
; The payload folder holds the application as it is installed; its
; top-level "tools" folder is installed in place, never through "_"
; (the updater keeps {app}\tools, so it cannot be replaced from "_"), which
; the script tells updater.isi with #define ToolsRouted.
; Relative paths below are relative to this script's folder.

#ifndef AppName
  #define AppName "Quorvane"
#endif
#ifndef AppId
  #define AppId "{{6495D582-FB77-417E-972B-4139F50AA7AE}"
#endif
#ifndef AppVersion
  #define AppVersion "1.0.0"
#endif
#ifndef PayloadDir
  #define PayloadDir "..\dist\" + AppName
#endif
; Without UpdaterExe, updater.isi ships the only *-updater.exe in ..\dist.
#ifndef MainExe
  #define MainExe AppName + ".exe"
#endif

[Setup]
AppId={#AppId}
AppName={#AppName}
AppVersion={#AppVersion}
AppPublisher={#AppName}
DefaultDirName={autopf}\{#AppName}
UsePreviousAppDir=yes
DisableProgramGroupPage=yes
UninstallDisplayIcon={app}\{#MainExe}
OutputBaseFilename={#AppName}Setup-{#AppVersion}
Compression=lzma2
SolidCompression=yes
WizardStyle=modern
; The updater ends running copies of the application itself, after Setup
; has finished; Setup has nothing to close, as it writes nothing in use.
CloseApplications=no
#ifdef SignUpdater
; The sign tool named qvsign is given to ISCC: /Sqvsign=...; it signs Setup,
; the uninstaller and (flag signonce in updater.isi) the updater. On Windows
; it is signtool itself; under Wine, sign-wrapper.exe running a Linux
; signing command (packaging/README.md, "Signing").
SignTool=qvsign
#endif
#ifdef Mode64
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
#endif

; The two [Files] entries below install the payload's "tools" in place.
#define ToolsRouted
#include "updater.isi"

[Files]
Source: "{#PayloadDir}\*"; Excludes: "\tools"; DestDir: "{code:PayloadDir}"; \
  Flags: ignoreversion recursesubdirs createallsubdirs
Source: "{#PayloadDir}\tools\*"; DestDir: "{app}\tools"; \
  Flags: ignoreversion recursesubdirs createallsubdirs skipifsourcedoesntexist

[Icons]
Name: "{autoprograms}\{#AppName}"; Filename: "{app}\{#MainExe}"
