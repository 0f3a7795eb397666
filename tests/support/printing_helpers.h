#pragma once

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

// What tests of printing look at: the bytes a capture queue kept, the text
// of a PDF, and the system printer picker while it is on screen.
namespace printing_test {

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString pdfText(const QString &path)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    return text.waitForFinished(10000) ? QString::fromUtf8(text.readAllStandardOutput()) : QString();
}

inline QDialog *picker()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("printerPicker") && widget->isVisible())
            return qobject_cast<QDialog *>(widget);
    }
    return nullptr;
}

// Chooses the printer with that CUPS name in the open picker and confirms.
inline bool pickInPicker(const QString &url)
{
    QDialog *dialog = picker();
    auto *list = dialog ? dialog->findChild<QListWidget *>(QStringLiteral("printerList")) : nullptr;
    if (!list)
        return false;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toString() == url) {
            list->setCurrentRow(row);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            return true;
        }
    }
    return false;
}

} // namespace printing_test
