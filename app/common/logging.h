#pragma once

#include <QLoggingCategory>

// Diagnostics, off unless QT_LOGGING_RULES turns them on (e.g.
// "kassora.*.debug=true"). They name requests, slots and outcomes, never a
// token, a passcode, a body or a customer's detail.
Q_DECLARE_LOGGING_CATEGORY(lcApi)       // kassora.api: requests and their outcome
Q_DECLARE_LOGGING_CATEGORY(lcSync)      // kassora.sync: the offline queues sent
Q_DECLARE_LOGGING_CATEGORY(lcPrint)     // kassora.print: receipts and kitchen tickets
Q_DECLARE_LOGGING_CATEGORY(lcLiveCarts) // kassora.livecarts: datagrams, pushes, polls
