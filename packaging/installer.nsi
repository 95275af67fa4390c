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
; The program reads Lang1 to Lang18 of cfg.ini.
!define MAX_LANGUAGES 18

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
Var LangFolder       ; the program's Text folder to write to the user's lang.ini; empty: none

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNCOMPONENTSPAGE_NODESC
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINST_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"
; A Unicode installer can show every language, whatever the system's code page.
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgramUnelevated

!insertmacro MUI_PAGE_WELCOME
; The licence exists in English only: every other language says so above it.
!define MUI_LICENSEPAGE_TEXT_TOP "$(LicenseTop)"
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

; The program's languages in the order of its cfg.ini (Lang1...), each with its Text folder.
!macro FOR_EACH_LANGUAGE m
  !insertmacro ${m} en English ENGLISH
  !insertmacro ${m} de German GERMAN
  !insertmacro ${m} fr French FRENCH
  !insertmacro ${m} es Spanish SPANISH
  !insertmacro ${m} it Italian ITALIAN
  !insertmacro ${m} pt-br PortugueseBR PORTUGUESEBR
  !insertmacro ${m} pl Polish POLISH
  !insertmacro ${m} ru Russian RUSSIAN
  !insertmacro ${m} tr Turkish TURKISH
  !insertmacro ${m} zh-cn SimpChinese SIMPCHINESE
  !insertmacro ${m} zh-tw TradChinese TRADCHINESE
  !insertmacro ${m} ja Japanese JAPANESE
  !insertmacro ${m} ko Korean KOREAN
!macroend
!macro INSERT_LANGUAGE folder name id
  !insertmacro MUI_LANGUAGE "${name}"
!macroend
!insertmacro FOR_EACH_LANGUAGE INSERT_LANGUAGE
!insertmacro MUI_RESERVEFILE_LANGDLL

!include "installer-texts.nsh"

; $0 a Text folder, in any case: $1 the installer's language of it, and $0 the folder as the
; table spells it; $1 stays as it was when the program has no such language.
!macro LANG_OF_FOLDER folder name id
  ${If} $0 == "${folder}"
    StrCpy $0 "${folder}"
    StrCpy $1 ${LANG_${id}}
  ${EndIf}
!macroend
Function LangOfFolder
  !insertmacro FOR_EACH_LANGUAGE LANG_OF_FOLDER
FunctionEnd

!macro FOLDER_OF_LANG folder name id
  ${If} $LANGUAGE = ${LANG_${id}}
    StrCpy $LangFolder "${folder}"
  ${EndIf}
!macroend

; $4 a LangN value of cfg.ini: $6 its folder, which follows the first blank (as the program
; reads it).
Function LangFolderOfValue
  StrCpy $5 0
  ${Do}
    StrCpy $6 $4 1 $5
    ${If} $6 == " "
    ${OrIf} $6 == ""
      ${ExitDo}
    ${EndIf}
    IntOp $5 $5 + 1
  ${Loop}
  IntOp $5 $5 + 1
  StrCpy $6 $4 "" $5
FunctionEnd

; $0 a Text folder: $2 its 0-based place in the installed cfg.ini's Lang1... list (what
; lang.ini's LangIndex counts), -1 when the list has no such folder.
Function ProgramLangSlot
  StrCpy $2 -1
  StrCpy $3 1
  ${Do}
    ReadINIStr $4 "$INSTDIR\cfg.ini" "OPT" "Lang$3"
    ${If} $4 == ""
      Return
    ${EndIf}
    Call LangFolderOfValue
    ${If} $6 == $0
      IntOp $2 $3 - 1
      Return
    ${EndIf}
    IntOp $3 $3 + 1
  ${LoopWhile} $3 <= ${MAX_LANGUAGES}
FunctionEnd

; $7 the user's settings folder as the installed program finds it (appdir of its cfg.ini below
; the local application-data folder). Only in the current user's context.
Function SettingsFolder
  ReadINIStr $7 "$INSTDIR\cfg.ini" "OPT" "appdir"
  ${If} $7 == ""
    StrCpy $7 "$LOCALAPPDATA"
  ${Else}
    StrCpy $7 "$LOCALAPPDATA\$7"
  ${EndIf}
FunctionEnd

; On an update the dialog offers the language the program runs in now, which the tray menu may
; have changed since the last installation.
Function PreselectProgramLanguage
  ${IfNot} ${FileExists} "$INSTDIR\cfg.ini"
    Return
  ${EndIf}
  Call SettingsFolder
  ReadINIStr $2 "$7\lang.ini" "OPT" "LangIndex"
  IntOp $3 $2 + 0
  ${If} $2 == ""
  ${OrIf} "$3" != "$2"
  ${OrIf} $3 < 0
  ${OrIf} $3 >= ${MAX_LANGUAGES}
    Return
  ${EndIf}
  IntOp $3 $3 + 1
  ReadINIStr $4 "$INSTDIR\cfg.ini" "OPT" "Lang$3"
  ${If} $4 == ""
    Return
  ${EndIf}
  Call LangFolderOfValue
  StrCpy $0 $6
  StrCpy $1 ""
  Call LangOfFolder
  ${If} $1 != ""
    StrCpy $LANGUAGE $1
  ${EndIf}
FunctionEnd

; The chosen language into lang.ini of the user who installs, as the program's choice. Only a
; language the installed program has: its texts and its line in cfg.ini. Other keys of an
; existing lang.ini stay.
Function WriteProgramLanguage
  ${If} $LangFolder == ""
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\Text\$LangFolder\text.xml"
    DetailPrint "The program has no texts in $LangFolder: it chooses its language itself"
    Return
  ${EndIf}
  StrCpy $0 $LangFolder
  Call ProgramLangSlot
  ${If} $2 < 0
    DetailPrint "cfg.ini lists no language $LangFolder: the program chooses its language itself"
    Return
  ${EndIf}
  SetShellVarContext current
  Call SettingsFolder
  CreateDirectory "$7"
  ClearErrors
  WriteINIStr "$7\lang.ini" "OPT" "LangIndex" $2
  ${If} ${Errors}
    DetailPrint "$7\lang.ini could not be written"
  ${EndIf}
  SetShellVarContext all
FunctionEnd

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
  Call WriteProgramLanguage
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
  ; The language: /LANGUAGE=<Text folder> (an unknown one is ignored), else the one the program
  ; runs in now, else this installer's choice before, else the Windows one. The dialog asks at
  ; every interactive install, with that one selected; a silent install writes lang.ini only
  ; when /LANGUAGE names the language, so that the program otherwise picks it from Windows.
  StrCpy $LangFolder ""
  StrCpy $1 ""
  ClearErrors
  ${GetOptions} $CMDLINE "/LANGUAGE=" $0
  ${IfNot} ${Errors}
    Call LangOfFolder
  ${EndIf}
  ${If} $1 != ""
    StrCpy $LANGUAGE $1
    StrCpy $LangFolder $0
  ${Else}
    ReadRegStr $1 HKLM "${UNINST_KEY}" "${MUI_LANGDLL_REGISTRY_VALUENAME}"
    ${If} $1 != ""
      StrCpy $LANGUAGE $1
    ${EndIf}
    Call PreselectProgramLanguage
  ${EndIf}
  ${IfNot} ${Silent}
    LangDLL::LangDialog "Installer Language" "Please select a language." A ${MUI_LANGDLL_LANGUAGES} ""
    Pop $LANGUAGE
    ${If} $LANGUAGE == "cancel"
      Abort
    ${EndIf}
    !insertmacro FOR_EACH_LANGUAGE FOLDER_OF_LANG
  ${EndIf}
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
