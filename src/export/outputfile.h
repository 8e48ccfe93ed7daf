#pragma once

// The output file of a run: created anew (an existing file is replaced), written sequentially
// through a large buffer, every write and the final close checked, so a full disk is noticed.

#include <QFile>
#include <QString>
#include <string>
#include <string_view>

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the file cannot be created.
    bool create(const QString& name);
    // Appends the unit and CR LF; false once any write has failed.
    bool writeUnit(std::string_view unit);
    // Writes what is buffered and closes; false when that or any earlier write failed. What was
    // written stays in the file either way.
    bool close();
    bool isOpen() const { return file_.isOpen(); }

  private:
    bool flush();

    QFile file_;
    std::string buffer_;
    bool failed_ = false;
};
