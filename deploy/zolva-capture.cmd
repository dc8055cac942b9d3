@echo off
rem Starts the Zolva.exe in this script's folder with this script's arguments
rem and keeps what it writes to standard error, in a new file for each start:
rem   %LOCALAPPDATA%\Zolva\capture\zolva-DATE_TIME-NUMBER.txt
rem The file's first line holds the date, the time and the command; its last
rem line "exit N" holds Zolva's exit status. Inside a script, cmd waits for a
rem windowed program to end, so the status is Zolva's own. Put a shortcut to
rem this script where the shop starts Zolva, set to "Run: Minimised".
setlocal EnableExtensions DisableDelayedExpansion
set "zolva=%~dp0Zolva.exe"
set "folder=%LOCALAPPDATA%\Zolva\capture"
if not exist "%folder%\" md "%folder%" 2>nul

rem The date and time as Windows writes them for the user's region, made fit
rem for a file name.
set "stamp=%DATE%_%TIME%"
set "stamp=%stamp:/=-%"
set "stamp=%stamp::=-%"
set "stamp=%stamp:\=-%"
set "stamp=%stamp: =_%"

rem Two starts in the same moment may draw the same number (cmd seeds it from
rem the clock), and only one of them can make a folder of one name: that
rem claims the name. The file is never shared, so a second start never finds
rem it open.
set /a tries=0
:claim
set /a tries+=1
if %tries% gtr 50 goto uncaptured
set "file=%folder%\zolva-%stamp%-%RANDOM%"
rem md sets the error level when it fails, but leaves it as it was when it
rem succeeds: "(call )" clears it first.
(call )
md "%file%.claim" 2>nul
if errorlevel 1 goto claim
if exist "%file%.txt" (rd "%file%.claim" & goto claim)
>"%file%.txt" echo %DATE% %TIME% "%zolva%" %*
rd "%file%.claim"
if not exist "%file%.txt" goto uncaptured

"%zolva%" %* 2>>"%file%.txt"
set status=%ERRORLEVEL%
>>"%file%.txt" echo exit %status%
exit /b %status%

rem No file can be written there: Zolva starts all the same.
:uncaptured
"%zolva%" %*
exit /b %ERRORLEVEL%
