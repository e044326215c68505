// From a picture published in a unit's directory to its tile showing it in a
// real browser, over HTTPS with a login (goal: 300 ms). The page records when
// the tile's picture changed (the browser's clock is this machine's clock).
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <thread>

#include "http_server.h"
#include "logins.h"
#include "testkit/web/headless_chromium.h"
#include "testkit/web/publish_picture.h"
#include "testkit/web/test_credentials.h"
#include "tls.h"
#include "watcher.h"

using namespace selvane::web;

namespace {

void BM_PublishToTileShownOverHttps(benchmark::State& state) {
  if (webtest::HeadlessChromium::executable().isEmpty()) return state.SkipWithError("chromium is not installed");
  webtest::Credentials c;
  Logins logins;
  QString error;
  HttpServer::Options options{QStringLiteral("127.0.0.1:0")};
  options.logins = &logins;
  if (!c.made || !logins.load(c.users, &error) || !readPem(c.cert, &options.tlsCert, &error) ||
      !readPem(c.key, &options.tlsKey, &error))
    return state.SkipWithError("no test certificate or logins");
  QTemporaryDir tmp;
  QDir(tmp.path()).mkpath("unit1");
  const QString dir = tmp.path() + "/unit1/";
  webtest::publishPicture(dir, webtest::testJpeg(0, 640, 480), true, "0");
  Watcher watcher({dir}, {1}, {200, true, {}});
  HttpServer server(watcher.board(), options);
  if (!server.start(&error)) return state.SkipWithError(qPrintable(error));
  watcher.start();
  webtest::HeadlessChromium browser({"--ignore-certificate-errors-spki-list=" + QString::fromLatin1(c.spki())});
  if (!browser.open(QStringLiteral("https://yes:pw-y@127.0.0.1:%1/").arg(server.port())))
    return state.SkipWithError(qPrintable(browser.error()));
  auto shownTag = [&] {
    return browser.evaluate("(document.getElementById('unit-1') || {dataset: {}}).dataset.shown || ''").toString();
  };
  auto boardTag = [&] { return QString::fromStdString(watcher.board().view(0)->picture->etag); };
  for (int i = 0; i < 100 && shownTag() != boardTag(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (shownTag() != boardTag()) return state.SkipWithError("the page never showed the first picture");
  browser.evaluate(
      "window.shownAt = 0; new MutationObserver(() => { window.shownAt = Date.now(); })"
      ".observe(document.getElementById('unit-1'), {attributes: true, attributeFilter: ['data-shown']}); 1");
  std::vector<double> ms;
  int seed = 1;
  for (auto _ : state) {
    const QByteArray jpeg = webtest::testJpeg(seed, 640, 480);
    const int64_t start = QDateTime::currentMSecsSinceEpoch();
    webtest::publishPicture(dir, jpeg, true, QString::number(seed++));
    double shownAt = 0;
    for (int tries = 0; tries < 500; ++tries) {
      shownAt = browser.evaluate("window.shownAt").toDouble();
      if (shownAt >= double(start) && shownTag() == boardTag() && watcher.board().view(0)->picture->stored == jpeg)
        break;
      shownAt = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (shownAt == 0) return state.SkipWithError("the tile did not follow");
    state.SetIterationTime((shownAt - double(start)) / 1000.0);
    ms.push_back(shownAt - double(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  state.counters["mean_ms"] = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
  state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
  state.counters["goal_max_ms"] = 300;
  server.stop();
  watcher.stop();
}
BENCHMARK(BM_PublishToTileShownOverHttps)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
