; The Windows installer, made with NSIS by scripts/build-windows.sh:
;   makensis -DVERSION=<x.y.z> -DDIST=<folder> -DOUTFILE=<setup.exe> installer.nsi
; DIST holds VED-URA.exe, vedura-render.exe and VED-URA.vst3, and the lists of
; their files the build writes: files.nsh (install) and unfiles.nsh (uninstall),
; so the uninstaller removes exactly what was installed, and folders only
; when they are left empty.
; A 64-bit installer: it runs where the programs run, and sees the 64-bit
; Program Files and registry without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "VED-URA"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show
Icon "${DIST}\..\vedura.ico"
UninstallIcon "${DIST}\..\vedura.ico"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "VED-URA Audio"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "VED-URA Audio"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; For all users: the Start-menu entry goes to the common Start menu.
Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Install"
  ; The common VST3 folder is removed again only by the uninstaller of the
  ; installation that created it, and only when it is left empty.
  ${IfNot} ${FileExists} "$COMMONFILES64\VST3\*.*"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "CreatedVST3Folder" 1
  ${EndIf}
  !include "${DIST}\files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\VED-URA.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "VED-URA Audio"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\VED-URA.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${DIST}\unfiles.nsh"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "CreatedVST3Folder"
  ${If} $0 == 1
    RMDir "$COMMONFILES64\VST3"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
