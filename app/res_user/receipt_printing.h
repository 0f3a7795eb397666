#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>

class PrintService;
class Preferences;

// A receipt on the system printer: the remembered one first, without a
// dialog; when that does not print, the printer picker, whose choice is
// remembered for next time (`usb_printer_url`, `usb_printer_name`).
namespace receipt_printing {

struct Result {
    enum Status {
        Printed,
        Cancelled,  // the picker was closed: nothing printed, nothing changed
        NotPrinted, // the picked printer said no
        Failed,     // no document, no picker, or no answer in time; `error` says which
    };
    Status status = Failed;
    QString error;
};

QCoro::Task<Result> print(PrintService *service, Preferences *preferences, QByteArray pdf, QString jobName,
                          std::chrono::milliseconds rememberedLimit, std::chrono::milliseconds pickedLimit);

} // namespace receipt_printing
