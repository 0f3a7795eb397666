#pragma once

#include "api.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QHttpServerRequest;
class QTcpSocket;

namespace backoffice {

// Failures on request, for tests of the tills: a rule makes matching
// requests below /api/ get a canned answer (any status, any bytes, after a
// delay), no answer at all, or a dropped connection. Rules are set through
// the control endpoint /_faults, which only exists with --fault-injection
// and only answers loopback peers.
class FaultInjector
{
public:
    enum class Action { Respond, Hang, Drop };

    struct Rule {
        qint64 id = 0;
        QByteArray method; // empty: any method
        QString path;      // below /api/; a trailing '*' matches any rest
        Action action = Action::Respond;
        int status = 500;
        QByteArray body;
        QByteArray contentType;
        int delayMs = 0;
        int timesLeft = -1; // -1: until cleared
    };

    static const QString kControlPath; // "/_faults"

    // POST adds a rule (JSON body, see README), DELETE clears them all, GET
    // lists them.
    ApiReply control(const QHttpServerRequest &request, qint64 maxBodyBytes);

    // Takes the request over when a rule matches: the fault is already under
    // way when this returns true.
    bool intercept(const QHttpServerRequest &request, const QString &apiPath, QTcpSocket *socket);

    const QList<Rule> &rules() const { return m_rules; }
    void clear() { m_rules.clear(); }

private:
    ApiReply addRule(const QHttpServerRequest &request, qint64 maxBodyBytes);
    ApiReply listRules() const;

    QList<Rule> m_rules;
    qint64 m_nextId = 1;
};

} // namespace backoffice
