#pragma once

#include "platform/DeviceInformation.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace cli {

// A launch monitor found by a discovery pass.
struct Seen {
    std::shared_ptr<platform::DeviceInformation> record;
    std::optional<int> signal;  // dBm, where the platform reports it
};

struct DiscoveryResult {
    QList<Seen> devices;  // in the order they were first reported
    QString failure;      // the platform refused or ended the pass
    bool radioOff = false;
};

// One pass of the device watcher: until the platform reports the first enumeration complete, or
// for `seconds` when given. The launch monitors kept are those the window would list.
// `stop`, when given, is set to a function that ends the pass early (valid until it ends).
QCoro::Task<DiscoveryResult> Discover(std::optional<int> seconds,
                                      std::function<void()>* stop = nullptr);

struct Resolved {
    std::shared_ptr<platform::DeviceInformation> record;  // none: `error` says why
    QString error;
    bool notFound = false;  // no device goes by it (rather than several)
};

// DEVICE as the operator wrote it: an id (exact), else a name (in that case, else in any case),
// else an id in any case.
// A name that several devices carry is an error that lists them.
Resolved Resolve(const QList<Seen>& seen, const QString& device);

}  // namespace cli
