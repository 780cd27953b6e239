@echo off
rem zvcd [name]: goes to a project of the space (what "zv path" prints),
rem changing the folder and drive of the cmd.exe that runs it. When zv
rem finds no single project, zv says why and the folder stays as it was.
rem Kept beside zv.exe. The folder is only ever a for variable, never
rem expanded with %%, so that %%, ^, ^& and ! in it stay as they are. A
rem folder that cd cannot enter (a name that the console's code page cannot
rem spell: use a UTF-8 console) is a failure too.
setlocal DisableDelayedExpansion
rem A -h or --help before any -- is zv's own help for cd, and no folder:
rem shift /1 leaves %0 and %* as they were.
:zvcd_words
if "%~1"=="" goto zvcd_jump
if "%~1"=="--" goto zvcd_jump
if "%~1"=="-h" goto zvcd_help
if "%~1"=="--help" goto zvcd_help
shift /1
goto zvcd_words
:zvcd_help
"%~dp0zv.exe" cd %*
exit /b %ERRORLEVEL%
:zvcd_jump
set "zvcd_out=%TEMP%\zvcd-%RANDOM%-%RANDOM%.txt"
"%~dp0zv.exe" path %* > "%zvcd_out%"
if errorlevel 1 goto zvcd_failed
for /f "usebackq delims=" %%d in ("%zvcd_out%") do (
  del "%zvcd_out%" 2>nul
  endlocal
  cd /d "%%d"
  if errorlevel 1 exit /b 1
  exit /b 0
)
:zvcd_failed
del "%zvcd_out%" 2>nul
endlocal
exit /b 1
