; The Windows installer (scripts/build-windows): qxprov and qxprov-cli with the Qt and compiler
; DLLs they need, Start menu entries for the window and for its simulated launch monitors, and an
; uninstaller. makensis -DVERSION=... -DSTAGE=<folder to install> -DOUTFILE=<setup.exe>.
Unicode true
; 64-bit programs, and a 64-bit installer: a 32-bit one would need the system's 32-bit part.
Target amd64-unicode
SetCompressor /SOLID lzma

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\qxprov"

Name "qxprov ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\qxprov"
RequestExecutionLevel admin
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "qxprov"
VIAddVersionKey "FileDescription" "Puts a golf launch monitor on a Wi-Fi network over Bluetooth LE"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The qxprov developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
    SetRegView 64
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\qxprov"
    CreateShortcut "$SMPROGRAMS\qxprov\qxprov.lnk" "$INSTDIR\qxprov.exe"
    CreateShortcut "$SMPROGRAMS\qxprov\qxprov (simulated launch monitors).lnk" \
        "$INSTDIR\qxprov.exe" "--simulate"
    CreateShortcut "$SMPROGRAMS\qxprov\Uninstall qxprov.lnk" "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${KEY}" "DisplayName" "qxprov"
    WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${KEY}" "Publisher" "The qxprov developers"
    WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\qxprov.exe"
    WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all
    RMDir /r "$SMPROGRAMS\qxprov"
    RMDir /r "$INSTDIR"
    DeleteRegKey HKLM "${KEY}"
SectionEnd
