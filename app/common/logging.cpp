#include "logging.h"

// Warnings only by default: the console stays quiet.
Q_LOGGING_CATEGORY(lcApi, "kassora.api", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSync, "kassora.sync", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPrint, "kassora.print", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLiveCarts, "kassora.livecarts", QtWarningMsg)
