/*
 * Adapts QHostInfo to the NameResolver interface: lookup() hands the name and context to Qt and
 * turns the result into an Answer, and the id it returns is the one abort() passes back to Qt.
 */
#include "platform/name_resolver.h"

#include <QHostInfo>
#include <QObject>

namespace {

class SystemNameResolver final : public NameResolver {
public:
    int lookup(const QString& name, QObject* context, Callback callback) override {
        return QHostInfo::lookupHost(name, context,
                                     [callback = std::move(callback)](const QHostInfo& info) {
                                         Answer answer;
                                         // An answer carries either the error or the addresses; an
                                         // empty address list without an error is not reported as
                                         // a failure.
                                         if (info.error() != QHostInfo::NoError) {
                                             answer.error = info.errorString();
                                         } else {
                                             answer.addresses = info.addresses();
                                         }
                                         callback(answer);
                                     });
    }

    void abort(int id) override { QHostInfo::abortHostLookup(id); }
};

} // namespace

NameResolver& NameResolver::system() {
    static SystemNameResolver resolver;
    return resolver;
}
