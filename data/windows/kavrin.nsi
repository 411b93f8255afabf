; Kavrin's Windows installer, made by makensis on Linux (see
; cmake/KavrinWindowsPackage.cmake). It installs for the current user (no
; administrator needed) or for every user of the machine, chosen on its first
; page or on the command line:
;   setup.exe /S /CurrentUser        silent, per user (%LOCALAPPDATA%\Programs\Kavrin)
;   setup.exe /S /AllUsers           silent, per machine (%ProgramFiles%\Kavrin)
;   setup.exe /S /CurrentUser /D=DIR another folder (/D= comes last, unquoted)
; It registers the "thunder" URL protocol so that a browser hands such links
; to kavrin.exe, a Start-menu entry, and an uninstaller listed among the
; installed programs. Every registry entry goes to SHCTX: HKCU for a per-user
; install, HKLM for a per-machine one.
;
; Defines given by the build: KAVRIN_VERSION (x.y), KAVRIN_STAGE_DIR (the
; staged programs and copyright.txt), OUTFILE, and WITH_KAVRIN,
; WITH_KAVRIN_GET, WITH_XLDL for each of kavrin.exe, kavrin-get.exe and
; xldl.dll the build made.

Unicode true
; 64-bit like the program it installs, so neither files nor registry entries
; are redirected to their 32-bit views.
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT Kavrin
!define PUBLISHER "The Kavrin developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PRODUCT_KEY "Software\${PRODUCT}"
!define PROTOCOL_KEY "Software\Classes\thunder"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR ${PRODUCT}
; A later install or the uninstaller finds the earlier mode and folder here.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME InstallMode
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${PRODUCT_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME InstallDir
; Choosing a mode sets the folder; a folder given with /D= wins over it.
!define MULTIUSER_INSTALLMODE_FUNCTION KeepCommandLineFolder
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${KAVRIN_VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${KAVRIN_VERSION}.0.0"
VIAddVersionKey /LANG=0 ProductName "${PRODUCT}"
VIAddVersionKey /LANG=0 ProductVersion "${KAVRIN_VERSION}"
VIAddVersionKey /LANG=0 FileVersion "${KAVRIN_VERSION}"
VIAddVersionKey /LANG=0 FileDescription "${PRODUCT} ${KAVRIN_VERSION} setup"
VIAddVersionKey /LANG=0 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=0 LegalCopyright "Copyright 2026 ${PUBLISHER}"

!define MUI_ABORTWARNING
!ifdef WITH_KAVRIN
  !define MUI_FINISHPAGE_RUN "$INSTDIR\kavrin.exe"
!endif
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The program speaks Chinese; the installer follows the system's language
; where it is one of these, Chinese otherwise.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

; NSIS puts /D= into $INSTDIR before .onInit; it is empty otherwise.
Var CommandLineFolder

Function KeepCommandLineFolder
  ${If} $CommandLineFolder != ""
    StrCpy $INSTDIR $CommandLineFolder
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $CommandLineFolder $INSTDIR
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
!ifdef WITH_KAVRIN
  File "${KAVRIN_STAGE_DIR}/kavrin.exe"
!endif
!ifdef WITH_KAVRIN_GET
  File "${KAVRIN_STAGE_DIR}/kavrin-get.exe"
!endif
!ifdef WITH_XLDL
  File "${KAVRIN_STAGE_DIR}/xldl.dll"
!endif
  File "${KAVRIN_STAGE_DIR}/copyright.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

!ifdef WITH_KAVRIN
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\kavrin.exe"

  ; What a browser reads to hand a "thunder://" link to the program.
  WriteRegStr SHCTX "${PROTOCOL_KEY}" "" "URL:thunder"
  WriteRegStr SHCTX "${PROTOCOL_KEY}" "URL Protocol" ""
  WriteRegStr SHCTX "${PROTOCOL_KEY}\DefaultIcon" "" '"$INSTDIR\kavrin.exe",0'
  WriteRegStr SHCTX "${PROTOCOL_KEY}\shell\open\command" "" '"$INSTDIR\kavrin.exe" "%1"'
!endif

  WriteRegStr SHCTX "${PRODUCT_KEY}" InstallMode $MultiUser.InstallMode
  WriteRegStr SHCTX "${PRODUCT_KEY}" InstallDir "$INSTDIR"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayName "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayVersion "${KAVRIN_VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\kavrin.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  ; The mode goes along, so the uninstaller cleans the hive it was written to.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString \
    '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" EstimatedSize $0
SectionEnd

Section "Uninstall"
  ; Only what the installer put there: the default save folder
  ; ($INSTDIR\下载目录) holds the user's downloads and stays, and so does
  ; the install folder while anything is left in it.
  Delete "$INSTDIR\kavrin.exe"
  Delete "$INSTDIR\kavrin-get.exe"
  Delete "$INSTDIR\xldl.dll"
  Delete "$INSTDIR\copyright.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; The protocol goes only while it still names this install's program.
  ReadRegStr $0 SHCTX "${PROTOCOL_KEY}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\kavrin.exe" "%1"'
    DeleteRegKey SHCTX "${PROTOCOL_KEY}"
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${PRODUCT_KEY}"
SectionEnd
