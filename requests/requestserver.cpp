/*
 * Loads the HTTP transport from a module at each start, builds the guest API over the board and
 * catalog, then binds and serves. The API and transport are kept only once serving begins, and
 * stop tears down the transport before the API it calls into.
 */
#include "requests/requestserver.h"

#include "platform/modulefile.h"
#include "requests/guestapi.h"
#include "requests/httpseam.h"

#include <dlfcn.h>

namespace melvora::requests {

namespace {

struct TransportMaker {
  http::MakeTransport make = nullptr;
  QString error;  // why there is none
};

// Opens the transport's module (once: later opens find it loaded) and finds
// its entry.
TransportMaker transportMaker(const std::string& moduleFile) {
  // An empty module file means the module is searched for by its usual name; otherwise exactly
  // that file is opened.
  const ModuleLoad module =
      moduleFile.empty() ? loadModule(http::kTransportModule) : loadModuleFile(moduleFile);
  const QString prefix = QStringLiteral("The request server cannot be loaded: ");
  // An empty file means the module was not found; a null handle means it was found but could not
  // be opened.
  if (module.file.empty())
    return {nullptr, prefix + QString::fromStdString(notFoundText(module.searched)) + u'.'};
  if (module.handle == nullptr)
    return {nullptr, prefix + QString::fromStdString(module.error) + u'.'};
  void* entry = ::dlsym(module.handle, http::kMakeTransportSymbol);
  if (entry == nullptr)
    return {nullptr, prefix + QString::fromStdString(module.file) + QStringLiteral(" holds no request server.")};
  return {reinterpret_cast<http::MakeTransport>(entry), QString()};
}

}  // namespace

QString serverUrl(const QHostAddress& address, quint16 port) {
  QString host = address.toString();
  if (address.protocol() == QAbstractSocket::IPv6Protocol) host = u'[' + host + u']';
  return QStringLiteral("http://%1:%2").arg(host).arg(port);
}

RequestServer::RequestServer(RequestBoard& board, CatalogSource catalog, ServerLimits limits,
                             std::string transportModule)
    : board_(board), catalog_(std::move(catalog)), limits_(limits), transportModule_(std::move(transportModule)) {}

RequestServer::~RequestServer() { stop(); }

RequestServer::Started RequestServer::start(const QHostAddress& address, quint16 port) {
  // Stopping first means a second start replaces the old transport, and a failed start leaves
  // nothing running.
  stop();
  const TransportMaker maker = transportMaker(transportModule_);
  if (maker.make == nullptr) return {false, maker.error};
  auto api = std::make_unique<GuestApi>(board_, catalog_, limits_.bodyBytes, limits_.searchCap, address);
  const http::Limits limits{limits_.headBytes,       limits_.bodyBytes,  limits_.connections,
                            limits_.perAddress,      limits_.headMs,     limits_.busyConnections,
                            limits_.busyHeadMs,      limits_.bodyMs};
  std::unique_ptr<http::Transport> transport(maker.make(*api, limits));
  if (!transport) return {false, QStringLiteral("The request server cannot be made: out of memory.")};
  int error = 0;
  // A positive return is the port actually bound, and it is used from here on, so the API and
  // baseUrl() report it rather than the port asked for.
  const int bound = transport->bind(address.toString().toStdString(), port, error);
  if (bound <= 0)
    return {false, error != 0 ? qt_error_string(error) : QStringLiteral("The address cannot be used")};
  api->setPort(quint16(bound));
  transport->serve();
  // Kept only on success; on any earlier return the locals are destroyed, the transport before the
  // API it refers to.
  api_ = std::move(api);
  transport_ = std::move(transport);
  address_ = address;
  port_ = quint16(bound);
  return {true, QString()};
}

void RequestServer::stop() {
  if (!transport_) return;
  // The transport was made with a reference to *api_, so it stops and goes first.
  transport_->stop();
  transport_.reset();
  api_.reset();
}

bool RequestServer::isRunning() const { return transport_ && transport_->isRunning(); }

QString RequestServer::baseUrl() const { return serverUrl(address_, port_); }

ServerCounts RequestServer::counts() const {
  // All counts are zero while no transport exists; wrongHost comes from the API, not from the
  // transport.
  if (!transport_) return {};
  const http::Counts counts = transport_->counts();
  return {counts.connections, counts.refusedBusy,  counts.refusedAddress,
          counts.headTooLarge, counts.headTooSlow, api_->wrongHost()};
}

}  // namespace melvora::requests
