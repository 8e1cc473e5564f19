; The Windows installer of Netkite, made by scripts/windows/build.sh from the
; files staged for the zip:
;
;   makensis -DVERSION=3.1.10 -DGENERATED=DIR -DOUTFILE=FILE netkite.nsi
;
; DIR holds what build.sh derives from the staged files and the sources:
; files.nsh (the macros NetkiteInstallFiles and NetkiteUninstallFiles, one
; line per staged file), packet-driver.nsh (the paragraphs of
; packet-driver.txt about the capture driver, as language strings) and
; netkite.ico.
;
; 64-bit only: Program Files, the 64-bit registry. /S installs and
; uninstalls silently; /D=FOLDER (last on the command line) sets the folder.
; The uninstaller removes what was installed, the shortcuts and its entry in
; Apps and features, and leaves the user's data (%LOCALAPPDATA%\Netkite) and
; %ProgramData%\Netkite\factory.ini alone.

Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include FileFunc.nsh
!include x64.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Netkite"
!define PUBLISHER "Netkite developers"

Name "Netkite"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Netkite"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "Netkite ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Netkite"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "Netkite Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${GENERATED}/netkite.ico"
!define MUI_UNICON "${GENERATED}/netkite.ico"
!define MUI_ABORTWARNING
; The language chosen is kept in the uninstall entry, for the uninstaller and
; the next installation; it goes with the entry.
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(UninstallFinishText)"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_RESERVEFILE_LANGDLL

!include "${GENERATED}/packet-driver.nsh"
!include "${GENERATED}/files.nsh"

LangString FinishText ${LANG_ENGLISH} "Netkite ${VERSION} is installed in $INSTDIR.$\r$\n$\r$\n$(PacketDriverText)"
LangString FinishText ${LANG_SIMPCHINESE} "Netkite ${VERSION} 已安装到 $INSTDIR。$\r$\n$\r$\n$(PacketDriverText)"
LangString UninstallFinishText ${LANG_ENGLISH} "Netkite has been removed from this computer.$\r$\n$\r$\nYour own files are left in place: your settings and search ranges in %LOCALAPPDATA%\Netkite, and the factory access code in %ProgramData%\Netkite\factory.ini."
LangString UninstallFinishText ${LANG_SIMPCHINESE} "Netkite 已从此计算机中移除。$\r$\n$\r$\n您自己的文件仍保留在原处：%LOCALAPPDATA%\Netkite 中的设置和搜索范围，以及 %ProgramData%\Netkite\factory.ini 中的出厂访问码。"
LangString Needs64Bit ${LANG_ENGLISH} "Netkite needs 64-bit Windows."
LangString Needs64Bit ${LANG_SIMPCHINESE} "Netkite 需要 64 位 Windows。"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "$(Needs64Bit)" /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Function un.onInit
    SetRegView 64
    !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "Netkite"
    SetShellVarContext all
    !insertmacro NetkiteInstallFiles
    SetOutPath "$INSTDIR"
    File "${GENERATED}/netkite.ico"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\Netkite"
    CreateShortcut "$SMPROGRAMS\Netkite\Netkite.lnk" "$INSTDIR\netkite.exe" "" "$INSTDIR\netkite.ico" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Netkite"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\netkite.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as Apps and features reads it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Netkite\Netkite.lnk"
    RMDir "$SMPROGRAMS\Netkite"
    !insertmacro NetkiteUninstallFiles
    Delete "$INSTDIR\netkite.ico"
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: a conf saved beside the program stays, with its folder.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
