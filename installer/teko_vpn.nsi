; The Windows installer: per-machine into Program Files, the Start-menu entry, the teko:// and
; fennvpn:// links handed to teko_link.exe, and an uninstaller that removes exactly what was
; installed and the keys, but never the user's data (%APPDATA%\Teko\Teko VPN, with the core).
; Built by scripts/build-windows.sh:
;   makensis -DVERSION=1.5.1 -DDIST=<program folder> -DFILES=<folder of uninstall-files.nsh>
;            -DOUTFILE=<setup.exe>
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Teko VPN"
!define HOST_WINDOW_CLASS "TekoVpnHostWindow"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TekoVPN"
!define PRODUCT_KEY "Software\TekoVPN"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${PRODUCT_KEY}" "InstallDir"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PRODUCT}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; A running program holds its files: it is asked to end (an update started by the program ends
; it within a few seconds by itself), and ended when it has not after 8 s. The tunnel's core
; ends with it (the program's job object).
!macro CloseRunningProgram un
Function ${un}CloseRunningProgram
    StrCpy $0 0
    ${Do}
        FindWindow $1 "${HOST_WINDOW_CLASS}" ""
        ${If} $1 == 0
            Return
        ${EndIf}
        ${If} $0 >= 16
            ${Break}
        ${EndIf}
        Sleep 500
        IntOp $0 $0 + 1
    ${Loop}
    DetailPrint "Closing the running ${PRODUCT}"
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM teko_vpn.exe'
    Pop $2
    StrCpy $0 0
    ${Do}
        FindWindow $1 "${HOST_WINDOW_CLASS}" ""
        ${If} $1 == 0
        ${OrIf} $0 >= 20
            ${Break}
        ${EndIf}
        Sleep 250
        IntOp $0 $0 + 1
    ${Loop}
FunctionEnd
!macroend
!insertmacro CloseRunningProgram ""
!insertmacro CloseRunningProgram "un."

!macro RegisterProtocol scheme
    WriteRegStr HKLM "Software\Classes\${scheme}" "" "URL:${PRODUCT} link"
    WriteRegStr HKLM "Software\Classes\${scheme}" "URL Protocol" ""
    WriteRegStr HKLM "Software\Classes\${scheme}\DefaultIcon" "" '"$INSTDIR\teko_vpn.exe",0'
    WriteRegStr HKLM "Software\Classes\${scheme}\shell\open\command" "" '"$INSTDIR\teko_link.exe" "%1"'
!macroend

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Install"
    Call CloseRunningProgram
    SetOutPath "$INSTDIR"
    File /r "${DIST}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\teko_vpn.exe" "" "$INSTDIR\teko_vpn.exe" 0

    !insertmacro RegisterProtocol "teko"
    !insertmacro RegisterProtocol "fennvpn"

    WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${PRODUCT_KEY}" "Version" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\teko_vpn.exe",0'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Call un.CloseRunningProgram
    !include "${FILES}\uninstall-files.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKLM "Software\Classes\teko"
    DeleteRegKey HKLM "Software\Classes\fennvpn"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "${PRODUCT_KEY}"
SectionEnd
