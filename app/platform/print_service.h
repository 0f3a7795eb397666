#pragma once

#include <QObject>

// The operating system's printing: the print dialog, the printer picker,
// direct printing on a remembered printer and sharing a PDF. The selling
// screens add the operations they use.
class PrintService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PrintService() override = default;
};

class SystemPrintService : public PrintService
{
    Q_OBJECT
public:
    using PrintService::PrintService;
};
