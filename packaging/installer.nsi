; Installer of Vundro Sync, built by scripts/package with makensis (Modern UI 2, Unicode).
; scripts/package defines:
;   VERSION      project version, 1.2.3          VERSION4   1.2.3.0 for the version resource
;   ARCH         win32 or win64                  STAGE      the program folder to install
;   OUTFILE      the installer to write          TITLE      the shipped cfg.ini's Title
;   UNFILES      Delete and RMDir lines for every shipped file and folder, deepest first
;   ICON         the program's icon              LICENSE    the licence text
;   PICTURE      the welcome and finish pages' picture (assets/res/installer.bmp, from make_skin.py)
Unicode true
!if "${ARCH}" == "win64"
  Target amd64-unicode
!else
  Target x86-unicode
!endif
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define PRODUCT "Vundro Sync"
!define PUBLISHER "Vundro"
!define EXE "VundroSync.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VundroSync"
; Shared with the program's "Start with Windows" item: the same value, name and data. The
; installation is for every user, so its choice goes into the machine's Run key (HKLM), which
; starts the program for whoever logs on and which the tray item recognises; the item writes
; the user's own key (HKCU).
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Vundro Sync"
; How the program is found and ended: its single-instance mutex, the property its main window
; carries while it runs, and the tray menu's Exit command (saves the profiles, then ends).
!define MUTEX "MUTEX_QRNGAMING"
!define RUNNING_PROP "VundroRunning"
!define ID_TRAY_EXIT 24577
!define CLOSE_WAIT_MS 30000

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ManifestDPIAware true
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"
!if "${ARCH}" == "win64"
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"

Var AppDataName      ; appdir of the installed cfg.ini: the user's settings folder
Var Updating         ; 1: the uninstaller runs for an installer, removing only the program's files

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNCOMPONENTSPAGE_NODESC
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINST_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgramUnelevated

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipDirectoryWhenInstalled
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_HEADER_TEXT "$(UnSettingsHeader)"
!define MUI_PAGE_HEADER_SUBTEXT "$(UnSettingsSubtext)"
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(UnSettingsTop)"
!define MUI_COMPONENTSPAGE_TEXT_COMPLIST " "
; The uninstaller frees space, it needs none: no "Space required: 0.0 KB".
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.HideSpaceRequired
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString SecProgramName ${LANG_ENGLISH} "Vundro Sync (required)"
LangString SecProgramName ${LANG_GERMAN} "Vundro Sync (erforderlich)"
LangString SecDesktopName ${LANG_ENGLISH} "Desktop shortcut"
LangString SecDesktopName ${LANG_GERMAN} "Verknüpfung auf dem Desktop"
LangString SecRunName ${LANG_ENGLISH} "Start with Windows"
LangString SecRunName ${LANG_GERMAN} "Mit Windows starten"
LangString SecSettingsName ${LANG_ENGLISH} "Also remove my settings"
LangString SecProgramDesc ${LANG_ENGLISH} "The program, its device definitions, skins and texts, a Start-menu shortcut and the uninstaller."
LangString SecProgramDesc ${LANG_GERMAN} "Das Programm mit seinen Gerätedefinitionen, Skins und Texten, eine Verknüpfung im Startmenü und das Deinstallationsprogramm."
LangString SecDesktopDesc ${LANG_ENGLISH} "A shortcut to Vundro Sync on the desktop."
LangString SecDesktopDesc ${LANG_GERMAN} "Eine Verknüpfung zu Vundro Sync auf dem Desktop."
LangString SecRunDesc ${LANG_ENGLISH} "Vundro Sync starts in the notification area when you log on and applies your lighting. You can change this later in its tray menu."
LangString SecRunDesc ${LANG_GERMAN} "Vundro Sync startet bei der Anmeldung im Infobereich und wendet Ihre Beleuchtung an. Sie können das später in seinem Menü im Infobereich ändern."
LangString SecSettingsName ${LANG_GERMAN} "Auch meine Einstellungen entfernen"
LangString UnSettingsHeader ${LANG_ENGLISH} "Your settings"
LangString UnSettingsHeader ${LANG_GERMAN} "Ihre Einstellungen"
LangString UnSettingsSubtext ${LANG_ENGLISH} "Keep your profiles, or remove them too."
LangString UnSettingsSubtext ${LANG_GERMAN} "Behalten Sie Ihre Profile, oder entfernen Sie sie ebenfalls."
LangString UnSettingsTop ${LANG_ENGLISH} "The program, its shortcuts and its entries are removed. Your profiles and language choice stay for a later installation unless you tick the box. Click Uninstall to start."
LangString UnSettingsTop ${LANG_GERMAN} "Das Programm, seine Verknüpfungen und Einträge werden entfernt. Ihre Profile und die Sprachwahl bleiben für eine spätere Installation erhalten, außer Sie setzen das Häkchen. Klicken Sie auf Deinstallieren, um zu beginnen."
LangString ClosingProgram ${LANG_ENGLISH} "Closing the running Vundro Sync (it saves its profiles first)..."
LangString ClosingProgram ${LANG_GERMAN} "Das laufende Vundro Sync wird beendet (es speichert vorher seine Profile)..."
LangString StillRunning ${LANG_ENGLISH} "Vundro Sync is still running and did not end.$\r$\n$\r$\nPlease end it (tray icon, Exit), then click Retry."
LangString StillRunning ${LANG_GERMAN} "Vundro Sync läuft noch und wurde nicht beendet.$\r$\n$\r$\nBitte beenden Sie es (Symbol im Infobereich, Beenden) und klicken Sie dann auf Wiederholen."

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} setup (${ARCH})"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"

; Ends a running Vundro Sync the way its Exit command does and waits for the process to end.
; The window is found as a second start finds it: by the configured title, among the windows
; that carry the running property (an Explorer window on the program folder has the same title).
!macro CLOSE_RUNNING_PROGRAM un
Function ${un}CloseRunningProgram
  ReadINIStr $R0 "$INSTDIR\cfg.ini" "OPT" "Title"
  ${If} $R0 == ""
    StrCpy $R0 "${TITLE}"
  ${EndIf}
  StrCpy $R8 0
  retry:
    StrCpy $R1 0
    next_window:
      System::Call 'user32::FindWindowExW(p 0, p R1, p 0, w R0) p .R1'
      ${If} $R1 P= 0
        Goto no_window
      ${EndIf}
      System::Call 'user32::GetPropW(p R1, w "${RUNNING_PROP}") p .R2'
      ${If} $R2 P= 0
        Goto next_window
      ${EndIf}
    DetailPrint "$(ClosingProgram)"
    System::Call 'user32::GetWindowThreadProcessId(p R1, *i .R3) i'
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i R3) p .R4'
    System::Call 'user32::PostMessageW(p R1, i ${WM_COMMAND}, p ${ID_TRAY_EXIT}, p 0)'
    ${If} $R4 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p R4, i ${CLOSE_WAIT_MS}) i .R5'
      System::Call 'kernel32::CloseHandle(p R4)'
      ${If} $R5 <> 0
        Goto ask
      ${EndIf}
      Goto retry
    ${EndIf}
    Goto wait_a_little
  no_window:
    ; One that is still starting has no window yet, one that is ending none any more; both
    ; hold the mutex.
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p .R6'
    ${If} $R6 P= 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p R6)'
  wait_a_little:
    ${If} $R8 < 60
      IntOp $R8 $R8 + 1
      Sleep 500
      Goto retry
    ${EndIf}
  ask:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunning)" /SD IDCANCEL IDRETRY retry_from_start
    DetailPrint "Vundro Sync is still running: nothing was changed"
    SetErrorLevel 3
    Abort
  retry_from_start:
    StrCpy $R8 0
    Goto retry
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_PROGRAM ""
!insertmacro CLOSE_RUNNING_PROGRAM "un."

; The installer runs elevated; the program must not (Windows would drop the messages of the
; user's own programs to it: a second start's show request, vundroctl's requests). The shell,
; which runs as the user, starts it: explorer.exe hands a file to open to the running shell.
; Without a shell to hand it to, the program is started directly.
Function StartProgramUnelevated
  System::Call 'user32::GetShellWindow() p .r0'
  ${If} $0 P<> 0
  ${AndIf} ${FileExists} "$WINDIR\explorer.exe"
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\${EXE}"'
  ${Else}
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
FunctionEnd

; An entry an installation before this one wrote into the installing user's own key, or the
; tray item into it, when it starts this very program: the machine's entry replaces it (both
; would start the program twice).
!macro REMOVE_USER_RUN_VALUE_OF_THIS_PROGRAM un
Function ${un}RemoveUserRunValueOfThisProgram
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\${EXE}" --tray'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro REMOVE_USER_RUN_VALUE_OF_THIS_PROGRAM ""

; The machine's entry, when it starts this installation's program (not another copy's).
!macro REMOVE_MACHINE_RUN_VALUE_OF_THIS_PROGRAM un
Function ${un}RemoveMachineRunValueOfThisProgram
  ReadRegStr $0 HKLM "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\${EXE}" --tray'
    DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro REMOVE_MACHINE_RUN_VALUE_OF_THIS_PROGRAM ""
!insertmacro REMOVE_MACHINE_RUN_VALUE_OF_THIS_PROGRAM "un."
!insertmacro REMOVE_USER_RUN_VALUE_OF_THIS_PROGRAM "un."

Function SkipDirectoryWhenInstalled
  ; An update goes where the installed program is.
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
    Abort
  ${EndIf}
FunctionEnd

Section "$(SecProgramName)" SecProgram
  SectionIn RO
  Call CloseRunningProgram
  ; The files of the installation before go first, so that nothing of an older version (a
  ; definition it had) lingers; files a user added stay.
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ExecWait '"$INSTDIR\uninstall.exe" /S /UPDATE _?=$INSTDIR'
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ; The uninstaller speaks the installer's language (a silent install has no page that saves it).
  WriteRegStr HKLM "${UNINST_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}" $LANGUAGE
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "$(SecDesktopName)" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

Section /o "$(SecRunName)" SecRun
  WriteRegStr HKLM "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}" --tray'
  Call RemoveUserRunValueOfThisProgram
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(SecProgramDesc)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(SecDesktopDesc)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecRun} "$(SecRunDesc)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.HideSpaceRequired
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $1 $0 1023
  ShowWindow $1 ${SW_HIDE}
FunctionEnd

; A choice untaken on an update undoes what the installation before had set.
Section "-Untaken choices"
  ${IfNot} ${SectionIsSelected} ${SecDesktop}
    Delete "$DESKTOP\${PRODUCT}.lnk"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecRun}
    Call RemoveMachineRunValueOfThisProgram
    Call RemoveUserRunValueOfThisProgram
  ${EndIf}
SectionEnd

Section "-un.Program"
  ${If} $Updating != 1
    Call un.CloseRunningProgram
  ${EndIf}
  !include "${UNFILES}"
  ; What demo mode writes beside its emulation file.
  Delete "$INSTDIR\demo\emulation-state.txt"
  Delete "$INSTDIR\demo\emulation-control.txt"
  RMDir "$INSTDIR\demo"
  ${If} $Updating == 1
    Return
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  ; Only emptied folders go: definitions a user added stay with their folders.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Call un.RemoveMachineRunValueOfThisProgram
  Call un.RemoveUserRunValueOfThisProgram
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd

Section /o "un.$(SecSettingsName)" SecRemoveSettings
  SetShellVarContext current
  Call un.RemoveSettingsFolder
  SetShellVarContext all
SectionEnd

; The user's profiles and language choice. The folder is removed whole only when cfg.ini names
; a plain folder below the local application-data folder (Windows drops a name's trailing dots
; and blanks, so "..." would be that folder itself); otherwise only the program's files go.
Function un.RemoveSettingsFolder
  StrCpy $1 0
  StrLen $2 $AppDataName
  ${If} $2 > 0
    StrCpy $1 1
    StrCpy $4 $AppDataName 1 -1
    ${If} $4 == "."
    ${OrIf} $4 == " "
      StrCpy $1 0
    ${EndIf}
    StrCpy $3 0
    ${DoWhile} $3 < $2
      StrCpy $4 $AppDataName 1 $3
      ${If} $4 == "\"
      ${OrIf} $4 == "/"
      ${OrIf} $4 == ":"
      ${OrIf} $4 == "*"
      ${OrIf} $4 == "?"
      ${OrIf} $4 == "<"
      ${OrIf} $4 == ">"
      ${OrIf} $4 == "|"
      ${OrIf} $4 == '"'
        StrCpy $1 0
      ${EndIf}
      IntOp $3 $3 + 1
    ${Loop}
  ${EndIf}
  ${If} $1 == 1
    RMDir /r "$LOCALAPPDATA\$AppDataName"
    Return
  ${EndIf}
  StrCpy $0 "$LOCALAPPDATA"
  ${If} $AppDataName != ""
    StrCpy $0 "$LOCALAPPDATA\$AppDataName"
  ${EndIf}
  Delete "$0\pro.dct"
  Delete "$0\pro.dct.bak"
  Delete "$0\pro.dct.tmp"
  Delete "$0\curid.dct"
  Delete "$0\curid.dct.bak"
  Delete "$0\curid.dct.tmp"
  Delete "$0\lang.ini"
  Delete "$0\options.ini"
FunctionEnd

Function .onInit
  !insertmacro MUI_LANGDLL_DISPLAY
  SetShellVarContext all
  ; Installing again keeps the choices of the installation before; /DESKTOP and
  ; /STARTWITHWINDOWS tick them from the command line (for silent installs).
  ${If} ${FileExists} "$DESKTOP\${PRODUCT}.lnk"
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
  ClearErrors
  ${GetOptions} $CMDLINE "/DESKTOP" $0
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
  ; Set by this program's installation before (for every user, or, by an older installer,
  ; for the installing user).
  ReadRegStr $1 HKLM "${RUN_KEY}" "${RUN_VALUE}"
  ReadRegStr $2 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ReadRegStr $3 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $3 != ""
    ${If} $1 == '"$3\${EXE}" --tray'
    ${OrIf} $2 == '"$3\${EXE}" --tray'
      !insertmacro SelectSection ${SecRun}
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $CMDLINE "/STARTWITHWINDOWS" $0
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRun}
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
  SetShellVarContext all
  ; The settings folder is named in cfg.ini, which goes with the program: read it first.
  ReadINIStr $AppDataName "$INSTDIR\cfg.ini" "OPT" "appdir"
  ClearErrors
  ${GetOptions} $CMDLINE "/REMOVESETTINGS" $0
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecRemoveSettings}
  ${EndIf}
  StrCpy $Updating 0
  ClearErrors
  ${GetOptions} $CMDLINE "/UPDATE" $0
  ${IfNot} ${Errors}
    StrCpy $Updating 1
    !insertmacro UnselectSection ${SecRemoveSettings}
  ${EndIf}
FunctionEnd
