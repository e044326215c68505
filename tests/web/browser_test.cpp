// The page in a real browser (Debian's chromium, headless): every tile's
// picture decoded, a new publication shown without reloading, unchanged
// pictures not fetched again; the same over HTTPS with a login.
#include "logins.h"
#include "testkit/web/headless_chromium.h"
#include "testkit/web/test_credentials.h"
#include "testkit/web/web_fixture.h"
#include "tls.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace webtest;

namespace {

// Each tile as the page shows it: the tag of the picture decoded in it, its
// decoded width, its text; and how often each unit's picture was fetched.
const char* kTilesExpression = R"js(JSON.stringify({
  tiles: [...document.querySelectorAll('.tile')].map(t => {
    const img = t.querySelector('img');
    return {id: t.id, shown: t.dataset.shown || '', width: img.complete ? img.naturalWidth : 0,
            text: t.querySelector('.text').textContent, health: t.querySelector('.health').textContent,
            error: t.querySelector('.error').textContent};
  }),
  fetches: performance.getEntriesByType('resource').map(e => new URL(e.name).pathname)
             .filter(p => p.endsWith('/latest.jpg'))
}))js";

struct PageState {
  QJsonArray tiles;
  QJsonArray fetches;
  auto fetchesOf(const QString& path) const { return std::count(fetches.begin(), fetches.end(), QJsonValue(path)); }
};

template <class Done>
bool waitForPage(HeadlessChromium& browser, PageState& state, Done done, int ms = 15000) {
  return waitFor(
      [&] {
        const QJsonObject o = QJsonDocument::fromJson(browser.evaluate(kTilesExpression).toString().toUtf8()).object();
        state = {o["tiles"].toArray(), o["fetches"].toArray()};
        return done(state);
      },
      ms, 100);
}

QString etagOf(RunningServer& s, int number) {
  const auto& b = s.watcher->board();
  return QString::fromStdString(b.view(b.indexOf(number))->picture->etag);
}

}  // namespace

TEST(WebBrowser, PageShowsEveryUnitAndFollowsNewPictures) {
  if (HeadlessChromium::executable().isEmpty())
    GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it); the page was not tried in a browser";
  RunningServer s(3);
  ASSERT_TRUE(s.publish(1, testJpeg(1, 320, 240), true, QStringLiteral("2026/12/08 10:00:01 ")));
  ASSERT_TRUE(s.publish(2, testJpeg(2, 320, 240), true, QStringLiteral("表示エラー")));
  ASSERT_TRUE(s.publish(3, testPlanarBmp(160, 124, 120), false, QStringLiteral("取込エラー")));

  HeadlessChromium browser;
  ASSERT_TRUE(browser.running());
  ASSERT_TRUE(browser.open(QStringLiteral("http://127.0.0.1:%1/").arg(s.port()))) << qPrintable(browser.error());

  PageState page;
  const bool allShown = waitForPage(browser, page, [&](const PageState& p) {
    if (p.tiles.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
      const QJsonObject t = p.tiles[i].toObject();
      if (t["shown"].toString() != etagOf(s, i + 1) || t["width"].toInt() <= 0) return false;
    }
    return true;
  });
  ASSERT_TRUE(allShown) << qPrintable(QJsonDocument(page.tiles).toJson()) << qPrintable(browser.error());
  EXPECT_EQ(page.tiles[0].toObject()["id"].toString(), "unit-1");
  EXPECT_EQ(page.tiles[1].toObject()["text"].toString(), QStringLiteral("表示エラー"));
  EXPECT_EQ(page.tiles[2].toObject()["width"].toInt(), 160) << "the planar BMP is shown, converted";
  EXPECT_EQ(page.tiles[0].toObject()["health"].toString(), QStringLiteral("正常"));
  EXPECT_TRUE(page.tiles[1].toObject()["error"].toString().startsWith(QStringLiteral("最後のエラー: 表示エラー（")))
      << qPrintable(page.tiles[1].toObject()["error"].toString());

  ASSERT_TRUE(s.publish(2, testJpeg(3, 200, 100), true, QStringLiteral("新しい画像")));
  const bool changed = waitForPage(browser, page, [&](const PageState& p) {
    const QJsonObject t = p.tiles[1].toObject();
    return t["shown"].toString() == etagOf(s, 2) && t["width"].toInt() == 200 &&
           t["text"].toString() == QStringLiteral("新しい画像");
  });
  ASSERT_TRUE(changed) << qPrintable(QJsonDocument(page.tiles).toJson());
  EXPECT_EQ(page.fetchesOf("/units/1/latest.jpg"), 1) << "an unchanged picture was fetched again";
  EXPECT_EQ(page.fetchesOf("/units/2/latest.jpg"), 2);
}

// The page over HTTPS with a login, in the browser with the certificate
// trusted: the credentials of the address serve the page, its feed and
// every picture.
TEST(WebBrowser, PageOverHttpsWithALogin) {
  if (HeadlessChromium::executable().isEmpty()) GTEST_SKIP() << "chromium is not installed";
  Credentials c;
  ASSERT_TRUE(c.made);
  selvane::web::Logins logins;
  QString error;
  ASSERT_TRUE(logins.load(c.users, &error)) << qPrintable(error);
  selvane::web::HttpServer::Options options;
  options.logins = &logins;
  ASSERT_TRUE(selvane::web::readPem(c.cert, &options.tlsCert, &error) &&
              selvane::web::readPem(c.key, &options.tlsKey, &error));
  RunningServer s(2, options);
  ASSERT_TRUE(s.publish(1, testJpeg(1, 320, 240), true, QStringLiteral("暗号化")));

  HeadlessChromium browser({"--ignore-certificate-errors-spki-list=" + QString::fromLatin1(c.spki())});
  ASSERT_TRUE(browser.running());
  ASSERT_TRUE(browser.open(QStringLiteral("https://yes:pw-y@127.0.0.1:%1/").arg(s.port())));
  PageState page;
  const bool shown = waitForPage(browser, page, [&](const PageState& p) {
    return p.tiles.size() == 2 && p.tiles[0].toObject()["shown"].toString() == etagOf(s, 1) &&
           p.tiles[1].toObject()["health"].toString() == QStringLiteral("画像待ち");
  });
  ASSERT_TRUE(shown) << qPrintable(QJsonDocument(page.tiles).toJson()) << qPrintable(browser.error());
}
