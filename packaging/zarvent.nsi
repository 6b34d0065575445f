; The Zarvent setup program. scripts/package builds it with
;   makensis -DVERSION=N.N.N -DSTAGE=FOLDER -DOUTFILE=SETUP.exe packaging/zarvent.nsi
; where FOLDER holds x64/ and x86/ (zarvent.ax and zarvent.exe of each),
; README.txt (the user's readme, packaging/README.txt), LICENSE.txt and
; zarvent.ico (packaging/make_icon.py), which the Apps & Features entry shows.
;
; It installs to Program Files\Zarvent, x64\ and x86\ side by side (on 32-bit
; Windows x86\ alone), registers each module with the regsvr32 of its own
; architecture, and lists itself in Apps & Features. The setup program is a
; 32-bit program: on 64-bit Windows the 64-bit regsvr32 and the 64-bit
; registry view are reached explicitly.

Unicode true

!ifndef VERSION | STAGE | OUTFILE
  !error "define VERSION, STAGE and OUTFILE (see scripts/package)"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh

!define PUBLISHER "the Zarvent developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zarvent"

Name "Zarvent ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Zarvent"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; A file that cannot be written (a module a running program holds) stops the
; install: skipping it would register the old module under the new version.
AllowSkipFiles off
ShowInstDetails show
ShowUninstDetails show
BrandingText "Zarvent ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Zarvent"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Zarvent ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var Regsvr32Code   ; what the last regsvr32 run ended with
Var Unregistered   ; the uninstaller's list of modules it could not unregister

; Regsvr32 BITS ARGS MODULE: runs the regsvr32 of the module's architecture
; (64: System32 with the file system redirection off; 32: SysWOW64 on
; 64-bit Windows, System32 on 32-bit Windows) and leaves its exit code in
; $Regsvr32Code, or "none" when it could not be started.
!macro Regsvr32 BITS ARGS MODULE
  StrCpy $Regsvr32Code "none"
  ClearErrors
  !if ${BITS} == 64
    ${DisableX64FSRedirection}
    ExecWait '"$WINDIR\System32\regsvr32.exe" /s ${ARGS} "${MODULE}"' $Regsvr32Code
    ${EnableX64FSRedirection}
  !else
    ${If} ${RunningX64}
      ExecWait '"$WINDIR\SysWOW64\regsvr32.exe" /s ${ARGS} "${MODULE}"' $Regsvr32Code
    ${Else}
      ExecWait '"$WINDIR\System32\regsvr32.exe" /s ${ARGS} "${MODULE}"' $Regsvr32Code
    ${EndIf}
  !endif
  ${If} ${Errors}
    StrCpy $Regsvr32Code "none"
  ${EndIf}
!macroend

; The files one install writes, removed by name only: nothing is deleted
; recursively, so a folder the user keeps other files in keeps them.
!macro RemoveFiles UN
  Function ${UN}RemoveFiles
    Exch $0
    Delete "$0\x64\zarvent.ax"
    Delete "$0\x64\zarvent.exe"
    RMDir "$0\x64"
    Delete "$0\x86\zarvent.ax"
    Delete "$0\x86\zarvent.exe"
    RMDir "$0\x86"
    Delete "$0\README.txt"
    Delete "$0\zarvent.ico"
    Delete "$0\LICENSE.txt"
    Delete "$0\uninstall.exe"
    RMDir "$0"
    Pop $0
  FunctionEnd
!macroend
!insertmacro RemoveFiles ""
!insertmacro RemoveFiles "un."

!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "Zarvent is installed for all users and needs administrator rights." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

Function .onInit
  !insertmacro RequireAdmin
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

; An install already there, of this version or another, goes first: its
; modules are unregistered while their files are still there to answer, then
; its files are removed (it may live in another folder than this one).
Function RemovePrevious
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 == ""
    Return
  ${EndIf}
  DetailPrint "Removing the Zarvent installed in $1"
  ${If} ${RunningX64}
  ${AndIf} ${FileExists} "$1\x64\zarvent.ax"
    !insertmacro Regsvr32 64 /u "$1\x64\zarvent.ax"
    DetailPrint "regsvr32 /u $1\x64\zarvent.ax: $Regsvr32Code"
  ${EndIf}
  ${If} ${FileExists} "$1\x86\zarvent.ax"
    !insertmacro Regsvr32 32 /u "$1\x86\zarvent.ax"
    DetailPrint "regsvr32 /u $1\x86\zarvent.ax: $Regsvr32Code"
  ${EndIf}
  Push $1
  Call RemoveFiles
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
FunctionEnd

; A failed registration undoes the whole install, so that no module stays
; registered and no files stay behind without an entry to remove them.
Function UndoInstall
  SetOutPath "$TEMP"
  ${If} ${RunningX64}
    !insertmacro Regsvr32 64 /u "$INSTDIR\x64\zarvent.ax"
  ${EndIf}
  !insertmacro Regsvr32 32 /u "$INSTDIR\x86\zarvent.ax"
  Push "$INSTDIR"
  Call RemoveFiles
FunctionEnd

!macro Register BITS MODULE
  !insertmacro Regsvr32 ${BITS} "" "${MODULE}"
  DetailPrint "regsvr32 ${MODULE}: $Regsvr32Code"
  ${If} $Regsvr32Code != 0
    StrCpy $2 $Regsvr32Code
    Call UndoInstall
    MessageBox MB_ICONSTOP "Zarvent could not be installed: registering ${MODULE} with the ${BITS}-bit regsvr32 failed (exit code $2). Nothing was installed." /SD IDOK
    Abort "Registering ${MODULE} failed (regsvr32 exit code $2)"
  ${EndIf}
!macroend

Section "Zarvent"
  Call RemovePrevious

  SetOutPath "$INSTDIR"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"
  File "${STAGE}/zarvent.ico"
  ${If} ${RunningX64}
    SetOutPath "$INSTDIR\x64"
    File "${STAGE}/x64/zarvent.ax"
    File "${STAGE}/x64/zarvent.exe"
  ${EndIf}
  SetOutPath "$INSTDIR\x86"
  File "${STAGE}/x86/zarvent.ax"
  File "${STAGE}/x86/zarvent.exe"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ${If} ${RunningX64}
    !insertmacro Register 64 "$INSTDIR\x64\zarvent.ax"
  ${EndIf}
  !insertmacro Register 32 "$INSTDIR\x86\zarvent.ax"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Zarvent"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zarvent.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  !insertmacro RequireAdmin
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

!macro Unregister BITS MODULE
  ${If} ${FileExists} "${MODULE}"
    !insertmacro Regsvr32 ${BITS} /u "${MODULE}"
    DetailPrint "regsvr32 /u ${MODULE}: $Regsvr32Code"
    ${If} $Regsvr32Code != 0
      StrCpy $Unregistered "$Unregistered ${MODULE} (exit code $Regsvr32Code)"
    ${EndIf}
  ${EndIf}
!macroend

; Everything goes, even when a module refuses to be unregistered: the user
; asked for it to be gone, and is told which registration may be left.
Section "Uninstall"
  StrCpy $Unregistered ""
  ${If} ${RunningX64}
    !insertmacro Unregister 64 "$INSTDIR\x64\zarvent.ax"
  ${EndIf}
  !insertmacro Unregister 32 "$INSTDIR\x86\zarvent.ax"

  SetOutPath "$TEMP"
  Push "$INSTDIR"
  Call un.RemoveFiles

  ; This setup program makes no Start-menu entries; an older one or the
  ; user may have.
  SetShellVarContext all
  Delete "$SMPROGRAMS\Zarvent\*.lnk"
  RMDir "$SMPROGRAMS\Zarvent"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ${If} $Unregistered != ""
    MessageBox MB_ICONEXCLAMATION "Zarvent was removed, but regsvr32 could not unregister:$Unregistered" /SD IDOK
    SetErrorLevel 2
  ${EndIf}
SectionEnd
