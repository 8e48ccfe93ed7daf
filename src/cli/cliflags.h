#pragma once

// The batch command's flags with what each one does, in the words of the export window's labels,
// and the text of --help made from them.

#include <QString>

class QCommandLineParser;

// Adds every flag to `parser`.
void defineFlags(QCommandLineParser& parser);

// "cnmarc-export-cli 1.0".
QString versionText();

// The text of --help: the usage, what the command does, its exit codes and every flag, in
// groups, broken into lines of 80 columns.
QString helpText();
