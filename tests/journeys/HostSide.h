// The Unix side of the machine, reached from a test under Wine: Wine starts
// a Unix program when CreateProcessW is given one, though it hands back no
// handle to wait on, so each command reports its end through a marker file.
#pragma once

#include <map>
#include <string>

// The Unix path of a Windows path and back (Wine's own mapping); empty
// when none.
std::string UnixPath(const std::wstring& path);
std::wstring DosPath(const std::string& unix);

// Runs a /bin/sh command line and waits for its end; false when it could not
// be started, did not end in time, or exited non-zero. Its output, when out
// is given, is what it wrote to standard output.
bool RunUnixCommand(const std::string& command, unsigned timeoutMs, std::string* out = nullptr);

// The same in two steps: the command runs in the background until
// FinishUnixCommand collects it.
struct UnixCommand {
    std::wstring rcFile, outFile;
};
bool StartUnixCommand(const std::string& command, UnixCommand* started);
bool FinishUnixCommand(const UnixCommand& started, unsigned timeoutMs, std::string* out = nullptr);

// Single-quotes a text for the shell.
std::string ShellQuote(const std::string& text);

// The folder the screenshots go to: "shots" beside the test program, made
// when missing. A Unix path.
std::string ShotFolder();

// Saves the whole X screen as ShotFolder()/name.png (ImageMagick's import).
bool SaveScreenshot(const std::string& name);

// The fields lnkinfo reads from a shell link ("Local path", "Description",
// "Working directory", "Command line arguments", ...); empty when lnkinfo
// cannot read it.
std::map<std::string, std::string> ReadLinkWithLnkinfo(const std::wstring& link);

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);
