// The export window's output file: the save dialog behind 浏览, and the questions a run asks
// before it starts, so that the file's form and its name agree and no file is replaced unasked.

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <vector>

#include "common/gbk.h"
#include "db/database.h"
#include "run/outputfile.h"
#include "run/selection.h"
#include "window/exportwindow.h"

// Without a documents folder, or if it does not exist, the home folder is used. The path is given
// native separators and one trailing separator, so "C:\Docs" becomes "C:\Docs\".
QString ExportWindow::defaultFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

// The parts are taken in pairs, and a last part without a partner is dropped. "Text
// (*.txt)|*.txt|All|*.*" gives "Text (*.txt)" and "All (*)". Patterns split by ';' are joined with
// spaces.
QStringList ExportWindow::nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        const QString pattern = parts[i + 1];
        QString qtPattern = pattern;
        qtPattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (qtPattern == QLatin1String("*.*"))
            qtPattern = QStringLiteral("*");
        // Qt reads the patterns from the parentheses that end the text.
        const QString shown = QLatin1Char('(') + pattern + QLatin1Char(')');
        if (text.endsWith(shown))
            text.chop(shown.size());
        else
            text += QLatin1Char(' ');
        filters << text + QLatin1Char('(') + qtPattern + QLatin1Char(')');
    }
    return filters;
}

// Every choice but the last accepts, and the last rejects and is both the default and the Esc
// button. When no listed button was clicked, the last index is returned. With no choices that
// gives -1.
int ExportWindow::ask(QWidget* parent, const QString& text, const QStringList& choices) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示信息"), text, QMessageBox::NoButton,
                    parent);
    std::vector<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const bool back = i + 1 == choices.size();
        buttons.push_back(
            box.addButton(choices[i], back ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    if (!buttons.empty()) {
        box.setDefaultButton(static_cast<QPushButton*>(buttons.back()));
        box.setEscapeButton(buttons.back());
    }
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? int(choices.size()) - 1 : int(chosen - buttons.begin());
}

void ExportWindow::btFileNameClick() {
    // The dialog opens where the file name points, with its name in the form's extension.
    form_.aimSaveDialog();
    const SaveDialogState& sd = form_.sdFileName;
    QFileDialog dialog(this, QStringLiteral("另存为"),
                       QDir(sd.initialDir).exists() ? sd.initialDir : defaultFolder());
    // The dialog asks before it picks an existing file.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters = nameFilters(sd.filter);
    dialog.setNameFilters(filters);
    // A filter index outside the list leaves the dialog's first filter selected.
    if (sd.filterIndex >= 0 && sd.filterIndex < filters.size())
        dialog.selectNameFilter(filters[sd.filterIndex]);
    // A default extension of "*.iso" becomes the suffix "iso".
    QString suffix = sd.defaultExt;
    suffix.remove(QLatin1Char('*'));
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(sd.fileName);
    // On cancel nothing changes, not even confirmedFile_.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().constFirst();
    // The dialog has already asked about replacing, so this file needs no second question.
    confirmedFile_ = QFileInfo(chosen).absoluteFilePath();
    // The file type chooses the form, and the name gets its extension.
    form_.chooseFile(QDir::toNativeSeparators(chosen),
                     int(filters.indexOf(dialog.selectedNameFilter())));
    refresh();
}

bool ExportWindow::confirmOutput() {
    // Options the run refuses, and a file it must not write, are the run's to tell.
    if (!checkOptions(form_).isEmpty())
        return true;
    refresh();  // the trimmed barcode bounds
    const QString target = gbk::trimmed(form_.edFileName.caption);
    // With any file problem the question is left to the run, which reports it itself.
    if (OutputFile::check(target, {db_.catalogueFile(), db_.catalogueIdentity()}).problem !=
        OutputFile::Problem::None)
        return true;

    if (const std::optional<OutputForm> named = form_.otherFormOfName(target)) {
        const QString fitting = ExportForm::formName(*named);
        QString text = form_.nameMismatch(target) +
                       QStringLiteral("。\n要按扩展名导出为 %1 吗？").arg(fitting);
        if (form_.changesExportMode(*named))
            text += QStringLiteral("\n（和F10一样，换成 %1 要输入密码。）").arg(fitting);
        // There are three choices. 0 switches to the form the extension names, and 1 keeps the
        // current form. 2, the way back, ends up in the last branch and puts the focus on the file
        // name.
        const int choice = question_(
            this, text,
            {QStringLiteral("导出为 ") + fitting,
             QStringLiteral("仍导出为 ") + form_.outputFormName(), QStringLiteral("返回")});
        if (choice == 0) {
            // A wrong password or a cancelled prompt stops the run without switching the form.
            if (form_.changesExportMode(*named) && enteredPassword() != ExportForm::kPassword)
                return false;
            form_.useForm(*named);
            refresh();
        } else if (choice != 1) {
            focusFileName();
            return false;
        }
    }

    const QFileInfo existing(target);
    // Only an existing file that is not the confirmed one is asked about. Paths are compared as
    // absolute paths, so a relative name is resolved against the current folder.
    if (existing.isFile() && existing.absoluteFilePath() != confirmedFile_) {
        const QString text = QStringLiteral("文件 %1 已经存在。\n要用这次导出的数据替换它吗？")
                                 .arg(QDir::toNativeSeparators(existing.absoluteFilePath()));
        if (question_(this, text, {QStringLiteral("替换"), QStringLiteral("返回")}) != 0) {
            focusFileName();
            return false;
        }
        // Once agreed, later runs write this file without asking again.
        confirmedFile_ = existing.absoluteFilePath();
    }
    return true;
}
