; The Windows installer: per user by default, without administrator rights (in
; %LOCALAPPDATA%\Programs\Imbrix); for all users (in Program Files) where it is run as
; administrator with /AllUsers. A page to choose would make every administrator's per-user
; install ask for elevation. Both programs, the guide and the notices; a Start-menu
; entry, "Resize with Imbrix" in Explorer for pictures and folders, a Send To shortcut, and an
; entry in Windows' list of programs. makensis -DVERSION=1.0.0 -DFILES=<folder> -DOUTFILE=<exe>
Unicode true
!define NAME "Imbrix"
!define PUBLISHER "The Imbrix developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Imbrix"
!define VERB "Imbrix.Resize"
!define MULTIUSER_EXECUTIONLEVEL Standard
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR "Imbrix"
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "Software\Imbrix"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallDir"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

Name "${NAME}"
OutFile "${OUTFILE}"
; A release is signed by a command given outside the repository (IMBRIX_SIGN, which holds the
; certificate's place, e.g. osslsigncode with a key from the release machine); without it the
; installer is unsigned.
!ifdef SIGN
  !finalize '${SIGN} "%1"'
  !uninstfinalize '${SIGN} "%1"'
!endif
SetCompressor /SOLID lzma
BrandingText "Imbrix ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${NAME} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "GNU General Public License, version 3 or later"
!define MUI_ICON "${FILES}\imbrix.ico"
!define MUI_UNICON "${FILES}\imbrix.ico"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\imbrix.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The picture formats Windows may not count as images, each with its own verb too.
!macro Verbs ACTION
  !insertmacro ${ACTION} "Software\Classes\SystemFileAssociations\image\shell\${VERB}" "%1"
  !insertmacro ${ACTION} "Software\Classes\SystemFileAssociations\.heic\shell\${VERB}" "%1"
  !insertmacro ${ACTION} "Software\Classes\SystemFileAssociations\.heif\shell\${VERB}" "%1"
  !insertmacro ${ACTION} "Software\Classes\SystemFileAssociations\.hif\shell\${VERB}" "%1"
  !insertmacro ${ACTION} "Software\Classes\SystemFileAssociations\.avif\shell\${VERB}" "%1"
  !insertmacro ${ACTION} "Software\Classes\SystemFileAssociations\.webp\shell\${VERB}" "%1"
  !insertmacro ${ACTION} "Software\Classes\Directory\shell\${VERB}" "%1"
!macroend
!macro AddVerb KEY ARGUMENT
  WriteRegStr SHCTX "${KEY}" "MUIVerb" "Resize with Imbrix"
  WriteRegStr SHCTX "${KEY}" "Icon" "$INSTDIR\imbrix.exe,0"
  ; Shown for any number of items: each is started alone, and the open window takes them all.
  WriteRegStr SHCTX "${KEY}" "MultiSelectModel" "Player"
  WriteRegStr SHCTX "${KEY}\command" "" '"$INSTDIR\imbrix.exe" "${ARGUMENT}"'
!macroend
!macro RemoveVerb KEY ARGUMENT
  DeleteRegKey SHCTX "${KEY}"
!macroend

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Imbrix"
  SetOutPath "$INSTDIR"
  File "${FILES}\imbrix.exe"
  File "${FILES}\imbrix-batch.exe"
  File "${FILES}\guide.html"
  File "${FILES}\README.txt"
  File /nonfatal "${FILES}\LICENSE.*"
  File /nonfatal "${FILES}\PATENTS.*"
  ; What tells the programs they were installed: their settings go to %APPDATA%\Imbrix.
  FileOpen $0 "$INSTDIR\imbrix.installed" w
  FileWrite $0 "${VERSION}"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Imbrix.lnk" "$INSTDIR\imbrix.exe" "" "$INSTDIR\imbrix.exe" 0
  ; Send To hands every selected file to one start.
  CreateShortcut "$SENDTO\Imbrix.lnk" "$INSTDIR\imbrix.exe" "" "$INSTDIR\imbrix.exe" 0
  !insertmacro Verbs AddVerb

  WriteRegStr SHCTX "Software\Imbrix" "InstallDir" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\imbrix.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  !insertmacro Verbs RemoveVerb
  Delete "$SMPROGRAMS\Imbrix.lnk"
  Delete "$SENDTO\Imbrix.lnk"
  Delete "$INSTDIR\imbrix.exe"
  Delete "$INSTDIR\imbrix-batch.exe"
  Delete "$INSTDIR\guide.html"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.*"
  Delete "$INSTDIR\PATENTS.*"
  Delete "$INSTDIR\imbrix.installed"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "Software\Imbrix"
  ; The user's settings stay unless asked: a question here, /REMOVESETTINGS when silent.
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    StrCpy $2 "remove"
  ${ElseIfNot} ${Silent}
    ${If} ${FileExists} "$APPDATA\Imbrix\imbrix.ini"
      MessageBox MB_YESNO|MB_DEFBUTTON2 "Remove your Imbrix settings too?" IDNO +2
      StrCpy $2 "remove"
    ${EndIf}
  ${EndIf}
  ${If} $2 == "remove"
    Delete "$APPDATA\Imbrix\imbrix.ini"
    RMDir "$APPDATA\Imbrix"
  ${EndIf}
SectionEnd
