#include "secret_field.h"

#include <QAccessible>
#include <QHash>
#include <QQuickWindow>

namespace {

// What a field reports in place of Qt Quick's own accessible, which it keeps
// for everything else: a secret field's text as bullets, and for every field the
// box it is drawn in (Qt Quick's leaves out the scale the text is drawn at).
class SecretAccessible : public QAccessibleInterface, public QAccessibleTextInterface
{
public:
    SecretAccessible(QQuickItem *input, QAccessibleInterface *original, QAccessible::Id originalId, bool secret)
        : m_input(input)
        , m_original(original)
        , m_originalId(originalId)
        , m_secret(secret)
    {
    }
    // The entry is deleted only if the id still leads to the same object; an id already freed, or
    // now answering with another interface, is left alone.
    ~SecretAccessible() override
    {
        // The original was left in the cache under its own id.
        if (QAccessible::accessibleInterface(m_originalId) == m_original)
            QAccessible::deleteAccessibleInterface(m_originalId);
    }

    // Keys are raw pointers, used for lookup only. guard() connects the removal of each entry to
    // its input's destruction, so a later object at the same address does not inherit a name.
    static QHash<QObject *, QString> &names()
    {
        static QHash<QObject *, QString> byInput;
        return byInput;
    }

    // m_input turns null when the item is destroyed and is tested first, so the original is not
    // asked after that.
    bool isValid() const override { return m_input && m_original->isValid(); }
    QObject *object() const override { return m_input; }
    QWindow *window() const override { return m_original->window(); }
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return m_original->relations(match);
    }
    QAccessibleInterface *focusChild() const override { return m_original->focusChild(); }
    QAccessibleInterface *childAt(int x, int y) const override { return m_original->childAt(x, y); }
    QAccessibleInterface *parent() const override { return m_original->parent(); }
    QAccessibleInterface *child(int index) const override { return m_original->child(index); }
    int childCount() const override { return m_original->childCount(); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_original->indexOfChild(child); }

    QString text(QAccessible::Text t) const override
    {
        if (!m_secret)
            return m_original->text(t);
        switch (t) {
        case QAccessible::Name:
            return names().value(m_input);
        case QAccessible::Value:
            return bullets();
        case QAccessible::Description:
        case QAccessible::Help:
        case QAccessible::Accelerator:
            return m_original->text(t);
        // Any other kind of text comes back empty instead of being passed on from the original.
        default:
            return {};
        }
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (!m_secret) // a secret is never typed this way
            m_original->setText(t, text);
    }
    QRect rect() const override
    {
        QQuickItem *item = m_input;
        // Without a window, while hidden, or when the original reports an empty box, there is
        // nothing drawn to measure, so the original's answer stands.
        if (!item || !item->window() || !item->isVisible() || m_original->rect().isEmpty())
            return m_original->rect();
        // Mapping to the scene applies the scale of the item and its parents: a 200×40 field under
        // a parent scaled by 0.5 reports 100×20.
        const QRectF drawn = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRect(item->window()->mapToGlobal(drawn.topLeft().toPoint()), drawn.size().toSize());
    }
    QAccessible::Role role() const override { return m_secret ? QAccessible::EditableText : m_original->role(); }
    QAccessible::State state() const override
    {
        QAccessible::State s = m_original->state();
        if (!m_secret)
            return s;
        // Only these two flags are forced; focus and the other flags stay as the original reports
        // them.
        s.passwordEdit = true;
        s.editable = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // A field that is not secret hands out the original's own interfaces, so the text methods
        // below serve secret fields only.
        if (!m_secret)
            return m_original->interface_cast(type);
        // The cast matters because the result travels as void*: with two base classes, the pointer
        // must already be that of the text interface.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        // Both interfaces are refused, since the original's would deal in the real text.
        if (type == QAccessible::EditableTextInterface || type == QAccessible::ValueInterface)
            return nullptr;
        return m_original->interface_cast(type);
    }

    // Text: bullets only; selection and cursor are the input's.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (auto *text = originalText())
            text->selection(selectionIndex, startOffset, endOffset);
    }
    int selectionCount() const override { return originalText() ? originalText()->selectionCount() : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        if (auto *text = originalText())
            text->addSelection(startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (auto *text = originalText())
            text->removeSelection(selectionIndex);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (auto *text = originalText())
            text->setSelection(selectionIndex, startOffset, endOffset);
    }
    int cursorPosition() const override { return originalText() ? originalText()->cursorPosition() : 0; }
    void setCursorPosition(int position) override
    {
        if (auto *text = originalText())
            text->setCursorPosition(position);
    }
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = bullets();
        startOffset = qBound(0, startOffset, int(shown.size()));
        // A negative end means up to the last bullet. With 4 bullets, (1, -1) gives 3, (2, 9)
        // gives 2, and (3, 1) gives none because the end is raised to the start.
        endOffset = endOffset < 0 ? int(shown.size()) : qBound(startOffset, endOffset, int(shown.size()));
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(bullets().size()); }
    QRect characterRect(int offset) const override
    {
        return originalText() ? originalText()->characterRect(offset) : QRect();
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return originalText() ? originalText()->offsetAtPoint(point) : -1;
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        if (auto *text = originalText())
            text->scrollToSubstring(startIndex, endIndex);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QAccessibleTextInterface *originalText() const { return m_original->textInterface(); }
    QString bullets() const
    {
        // Only the length is read, by property name, never the text; an input that is gone or has
        // no such property counts as 0.
        const qsizetype length = m_input ? m_input->property("length").toInt() : 0;
        return QString(length, QChar(0x2022));
    }

    QPointer<QQuickItem> m_input;
    QAccessibleInterface *m_original;
    QAccessible::Id m_originalId;
    bool m_secret;
};

// Puts a SecretAccessible in front of Qt Quick's accessible of `input`, once.
void wrapNow(QQuickItem *input, bool secret)
{
    QAccessibleInterface *current = QAccessible::queryAccessibleInterface(input);
    // A second call for the same input finds the wrapper already there and returns, so wrappers
    // never stack.
    if (!current || dynamic_cast<SecretAccessible *>(current))
        return;
    // Registered last, it is what the object now answers with; the one
    // Qt Quick made stays behind it for focus, geometry and actions.
    QAccessible::registerAccessibleInterface(
            new SecretAccessible(input, current, QAccessible::uniqueId(current), secret));
}

// Fields wait here until assistive technology is switched on: making their
// accessibles loads Qt's accessibility support, which a start-up without a
// screen reader does not need. Until then no client can read any field.
class WaitingFields : public QAccessible::ActivationObserver
{
public:
    static WaitingFields &instance()
    {
        static auto *fields = new WaitingFields; // never destroyed: QAccessible may outlive statics
        return *fields;
    }
    void add(QQuickItem *input, bool secret)
    {
        if (QAccessible::isActive()) {
            wrapNow(input, secret);
            return;
        }
        // The observer is installed with the first field that has to wait, and only once; it then
        // stays for later switches.
        if (!m_observing) {
            QAccessible::installActivationObserver(this);
            m_observing = true;
        }
        // Drops fields destroyed while waiting, so the list does not keep growing in a long run
        // without a screen reader.
        m_waiting.removeIf([](const auto &field) { return field.first.isNull(); });
        m_waiting.append({input, secret});
    }
    void accessibilityActiveChanged(bool active) override
    {
        // Switching off undoes nothing: wrapped fields stay wrapped, and fields added from then on
        // wait again.
        if (!active)
            return;
        // The list is emptied before the loop, so an add() made during wrapping cannot alter the
        // list being walked.
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto &field : waiting)
            if (field.first)
                wrapNow(field.first, field.second);
    }

private:
    QList<std::pair<QPointer<QQuickItem>, bool>> m_waiting;
    bool m_observing = false;
};

void wrap(QQuickItem *input, bool secret)
{
    WaitingFields::instance().add(input, secret);
}

} // namespace

SecretField::SecretField(QObject *parent)
    : QObject(parent)
{
}

void SecretField::setInput(QQuickItem *input)
{
    if (input == m_input)
        return;
    // The former input keeps its wrapper and its name until it is destroyed.
    m_input = input;
    // m_name may still be empty here; setName() fills it in later, so the two properties can be
    // set in either order.
    if (m_input)
        guard(m_input, m_name);
    emit inputChanged();
}

void SecretField::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    // Updating the hash is enough, because the accessible looks the name up at each query.
    if (m_input)
        SecretAccessible::names().insert(m_input, m_name);
    emit nameChanged();
}

void SecretField::guard(QQuickItem *input, const QString &name)
{
    if (!input)
        return;
    auto &names = SecretAccessible::names();
    // This test has to come before the insert below: it is what limits each input to one
    // connection, however often it is guarded.
    if (!names.contains(input))
        QObject::connect(input, &QObject::destroyed, [input] { SecretAccessible::names().remove(input); });
    names.insert(input, name);
    wrap(input, true);
}

void FieldBox::setInput(QQuickItem *input)
{
    if (input == m_input)
        return;
    m_input = input;
    // Passing false leaves text, role and state to the original; only the reported box differs.
    if (m_input)
        wrap(m_input, false);
    emit inputChanged();
}
