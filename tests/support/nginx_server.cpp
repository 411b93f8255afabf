/*
 * Writes an nginx config into a fresh folder, runs nginx on it as a child process and waits for
 * the port, so a constructed object is a server that already listens. Pid file, logs and temp
 * folders share that folder, which keeps several instances apart. If the port does not open, the
 * logs travel in the exception.
 */
#include "support/nginx_server.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kavrin::test {

NginxServer::NginxServer(std::filesystem::path root, NginxOptions options) {
  std::string nginx = FindProgram("nginx");
  if (nginx.empty())
    throw std::runtime_error("nginx not found");
  // With only one of the two files set, the server speaks plain HTTP.
  tls_ = !options.certFile.empty() && !options.keyFile.empty();
  port_ = FreePort();
  const std::string d = dir_.path().string();
  std::ostringstream conf;
  // In the foreground nginx stays the direct child, so process_ controls the real server and not a
  // launcher that has exited.
  conf << "daemon off;\n"
       << "worker_processes 1;\n"
       << "pid " << d << "/nginx.pid;\n"
       << "error_log " << d << "/error.log warn;\n";
  // Workers run as root too, so they read the test's files whatever their mode.
  if (::geteuid() == 0)
    conf << "user root;\n";
  conf << "events { worker_connections 256; }\n"
       << "http {\n"
       << "  access_log off;\n"
       << "  client_body_temp_path " << d << "/body;\n"
       << "  proxy_temp_path " << d << "/proxy;\n"
       << "  fastcgi_temp_path " << d << "/fastcgi;\n"
       << "  uwsgi_temp_path " << d << "/uwsgi;\n"
       << "  scgi_temp_path " << d << "/scgi;\n"
       << "  default_type application/octet-stream;\n"
       << "  sendfile on;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port_ << (tls_ ? " ssl" : "") << ";\n"
       << "    root " << std::filesystem::absolute(root).string() << ";\n";
  if (tls_) {
    conf << "    ssl_certificate " << options.certFile.string() << ";\n"
         << "    ssl_certificate_key " << options.keyFile.string() << ";\n";
  }
  conf << "    " << options.extraServerConfig << "\n"
       << "  }\n"
       << "}\n";
  const auto confFile = dir_ / "nginx.conf";
  std::ofstream(confFile) << conf.str();
  // -e names the error log before the config is read, so a mistake in extraServerConfig also shows
  // up in ErrorLog.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{nginx, "-p", d, "-c", confFile.string(), "-e", d + "/error.log"},
      dir_ / "stdout.log");
  if (!WaitForPort(port_)) {
    // The output is read first, because it is reached through process_.
    std::string log = ErrorLog() + process_->Log();
    process_.reset();
    throw std::runtime_error("nginx did not start: " + log);
  }
}

NginxServer::~NginxServer() {
  process_.reset();
}

std::string NginxServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::ErrorLog() const {
  std::ifstream in(dir_ / "error.log");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kavrin::test
