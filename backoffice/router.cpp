/*
 * Keeps the endpoint table and finds the route for a request by comparing paths segment by
 * segment. add() splits a pattern once and stores it; match() splits the request path with the
 * same helper and tries the routes in the order they were added, so the first one that fits both
 * path and method wins.
 */
#include "router.h"

namespace backoffice {

namespace {

QStringList splitPath(QStringView path)
{
    QStringList segments;
    for (const auto part : path.split(u'/', Qt::SkipEmptyParts))
        segments.append(part.toString());
    return segments;
}

bool isParameter(const QString &segment)
{
    // The size test leaves "{}" a literal segment, since it has no name to store a value under.
    return segment.size() > 2 && segment.startsWith(u'{') && segment.endsWith(u'}');
}

bool matches(const QStringList &pattern, const QStringList &path, QHash<QString, QString> *params)
{
    if (pattern.size() != path.size())
        return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (isParameter(pattern[i]))
            found.insert(pattern[i].mid(1, pattern[i].size() - 2), path[i]);
        else if (pattern[i] != path[i])
            return false;
    }
    if (params)
        *params = std::move(found);
    return true;
}

} // namespace

void Router::add(Method method, QStringView pattern, Handler handler, Access access)
{
    m_routes.push_back({method, splitPath(pattern), access, std::move(handler)});
}

Router::Match Router::match(Method method, const QString &path) const
{
    Match result;
    const QStringList segments = splitPath(path);
    for (const Route &route : m_routes) {
        QHash<QString, QString> params;
        if (!matches(route.segments, segments, &params))
            continue;
        // Set before the method is compared, so a path known only for another method ends with
        // route null and pathKnown true.
        result.pathKnown = true;
        if (route.method == method) {
            // Points into m_routes, so the result must not outlive the router or a later add(),
            // which may move the elements.
            result.route = &route;
            result.params = std::move(params);
            return result;
        }
    }
    return result;
}

} // namespace backoffice
