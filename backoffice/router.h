#pragma once

#include "api.h"

#include <QHttpServerRequest>
#include <QStringList>

#include <functional>
#include <vector>

namespace backoffice {

// Who may call a route. Everything under /api/ needs a bearer token unless
// its route says otherwise.
enum class Access { Bearer, Public };

using Handler = std::function<ApiReply(const ApiRequest &request)>;

// The table of endpoints below /api/. A pattern is a path such as
// "pos/data" or "orders/{id}"; a {name} segment matches any one segment
// and lands in ApiRequest::params.
class Router
{
public:
    using Method = QHttpServerRequest::Method;

    void add(Method method, QStringView pattern, Handler handler,
             Access access = Access::Bearer);

    struct Route {
        Method method;
        QStringList segments;
        Access access;
        Handler handler;
    };

    struct Match {
        const Route *route = nullptr;
        QHash<QString, QString> params;
        bool pathKnown = false; // some route has this path, maybe for another method
    };

    Match match(Method method, const QString &path) const;

private:
    std::vector<Route> m_routes;
};

} // namespace backoffice
