// The settings page and the calendar feed against the server binary: the
// bounds of each field, the feed read back by python3-icalendar, its window,
// its token and what the request log shows of it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/http/agenda/agenda_fixture.hpp"

namespace crm::testing {
namespace {

class SettingsFeedTest : public AgendaTest {
protected:
    // The account's feed token, made through the page's button.
    std::string newToken(const Account& a) {
        const auto res = post(port_, "/settings/feed", "", a.session);
        EXPECT_EQ(res.status, 302);
        EXPECT_EQ(res.header("Location"), "/settings");
        return sql_->text("SELECT feed_token FROM account_settings WHERE account_id = " + n(a.id));
    }

    // What python3-icalendar reads from `ics`: a line per event.
    std::vector<std::string> parsed(const std::string& ics) {
        const auto file = server_->dir() / "feed.ics";
        std::ofstream(file, std::ios::binary) << ics;
        const std::string command = "/usr/bin/python3 " CRM_SOURCE_DIR
                                    "/tests/support/read_ical.py " +
                                    file.string() + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        std::string out;
        char buf[4096];
        for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
            out.append(buf, got);
        EXPECT_EQ(::pclose(pipe), 0) << out;
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < out.size();) {
            const auto end = out.find('\n', at);
            lines.push_back(out.substr(at, end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return lines;
    }
};

TEST_F(SettingsFeedTest, FieldsBoundedAndStored) {
    const auto me = signUp();
    auto page = get(port_, "/settings", me.session).body;
    EXPECT_NE(page.find("<title>Settings - CRM</title>"), std::string::npos);
    EXPECT_NE(page.find("name=\"country_code\" inputmode=\"numeric\" maxlength=\"4\" value=\"55\""),
              std::string::npos);
    EXPECT_NE(page.find(">Olá {first_name}! Lembrete do seu horário de {service} em {weekday}, "
                        "{date} às {time}. {business}</textarea>"),
              std::string::npos);
    EXPECT_NE(page.find("Create the feed URL"), std::string::npos);

    // A refusal sends the whole form back: what was typed stays in its
    // field, the message beside the refused one.
    struct Case {
        const char* name;
        std::string form;
        std::string field;
        std::string typed;  // as the refused page shows it
        std::string message;
    };
    const std::string ok = "time_zone=America%2FManaus&country_code=55";
    const std::string longText(1001, 'x');
    const Case cases[] = {
        {"unknown zone", "time_zone=America%2FAtlantis&country_code=55", "time_zone",
         "value=\"America/Atlantis\"", "Unknown time zone"},
        {"zone with a space", "time_zone=Sao+Paulo&country_code=55", "time_zone",
         "value=\"Sao Paulo\"", "Unknown time zone"},
        {"empty zone", "time_zone=&country_code=55", "time_zone", "value=\"\"",
         "Unknown time zone"},
        {"path as zone", "time_zone=..%2F..%2Fetc%2Fpasswd&country_code=55", "time_zone",
         "value=\"../../etc/passwd\"", "Unknown time zone"},
        {"letters as code", "time_zone=UTC&country_code=BR", "country_code", "value=\"BR\"",
         "Invalid country code"},
        {"long code", "time_zone=UTC&country_code=5555", "country_code", "value=\"5555\"",
         "Invalid country code"},
        {"long reminder", ok + "&reminder_template=" + longText, "reminder_template",
         ">" + longText + "</textarea>", "Template too long"},
        {"long greeting", ok + "&birthday_template=" + longText, "birthday_template",
         ">" + longText + "</textarea>", "Template too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = post(port_, "/settings", c.form, me.session);
        EXPECT_EQ(res.status, 400);
        EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
        const auto control = res.body.find("name=\"" + c.field +
                                           "\" aria-invalid=\"true\" "
                                           "aria-describedby=\"" +
                                           c.field + "-error\"");
        ASSERT_NE(control, std::string::npos) << res.body;
        EXPECT_NE(res.body.find(c.typed, control), std::string::npos);
        EXPECT_NE(
            res.body.find("<p class=\"error\" id=\"" + c.field + "-error\">" + c.message + "</p>",
                          control),
            std::string::npos);
        EXPECT_EQ(
            res.body.find("aria-invalid=\"true\"", res.body.find("aria-invalid", control) + 1),
            std::string::npos)
            << "only the refused field is marked";
        EXPECT_NE(res.body.find("<form method=\"post\" action=\"/settings\""), std::string::npos);
    }
    EXPECT_EQ(sql_->number("SELECT count(*) FROM account_settings WHERE account_id = " + n(me.id)),
              0);

    const std::string reminder = std::string(998, 'x') + "é";  // 1,000 bytes
    const auto res = post(
        port_, "/settings",
        "time_zone=America%2FManaus&country_code=%2B351&reminder_template=" + formEncode(reminder) +
            "&birthday_template=" + formEncode("</textarea><b>{first_name}</b> & \"co\""),
        me.session);
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(res.header("Location"), "/settings?saved=1");
    EXPECT_EQ(sql_->text("SELECT time_zone || '|' || country_code FROM account_settings WHERE "
                         "account_id = " +
                         n(me.id)),
              "America/Manaus|351");
    page = get(port_, "/settings?saved=1", me.session).body;
    EXPECT_NE(page.find("<p class=\"notice\">Settings saved.</p>"), std::string::npos);
    EXPECT_NE(page.find("value=\"America/Manaus\""), std::string::npos);
    EXPECT_NE(page.find(">" + reminder + "</textarea>"), std::string::npos);
    EXPECT_NE(page.find(">&lt;/textarea&gt;&lt;b&gt;{first_name}&lt;/b&gt; &amp; "
                        "&#34;co&#34;</textarea>"),
              std::string::npos);
}

// Every appointment from 30 days back to 180 ahead, read back by a real
// parser: times in UTC from the account's zone, durations read as minutes or
// hours, all-day events without a time, texts intact.
TEST_F(SettingsFeedTest, FeedReadBackByAParser) {
    const auto me = signUpIn("America/Sao_Paulo");
    const auto client = addClient(me, "Salão; Zoë, \\ <b>");
    const auto ana = addCustomer(client, "Ana \"A\" Ñ\nSouza", "(11) 98765-4321");
    const auto bia = addCustomer(client, "Bia", "");
    const auto cut = addService(client, "Corte & Escova, 1h30", "1h30");
    const auto odd = addService(client, "Mão 💅", "uma hora");
    const auto quick = addService(client, "Franja", "1:15");
    const auto a = book(client, ana, cut, "2026-12-18", "10:00", "confirmed");
    const auto b = book(client, bia, odd, "2026-12-19", "", "cancelled");
    const auto c = book(client, bia, quick, "2026-11-18", "23:30", "no-show");
    const auto d = book(client, bia, odd, "2027-06-16", "08:00", "whatever");
    book(client, bia, odd, "2026-11-17", "10:00");  // 31 days back
    book(client, bia, odd, "2027-06-17", "10:00");  // 181 days ahead
    book(client, bia, odd, "2026-12-32", "10:00");  // no date
    const std::string token = newToken(me);
    ASSERT_EQ(token.size(), 32u);

    const auto res = get(port_, "/calendar/" + token + ".ics");
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "text/calendar; charset=utf-8");
    EXPECT_TRUE(res.body.starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"));
    EXPECT_TRUE(res.body.ends_with("END:VCALENDAR\r\n"));
    for (std::size_t at = 0; at < res.body.size();) {
        const auto end = res.body.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - at, 75u);
        EXPECT_EQ(res.body.substr(at, end - at).find('\n'), std::string::npos);
        at = end + 2;
    }
    const std::string business = "'Business: Salão; Zoë, \\\\ <b>'";
    EXPECT_EQ(parsed(res.body),
              (std::vector<std::string>{
                  "schedule-" + n(c) +
                      "@crm | 2026-11-19T02:30:00+00:00 | "
                      "2026-11-19T03:45:00+00:00 | CANCELLED | 'Franja - Bia' | " +
                      business,
                  "schedule-" + n(a) +
                      "@crm | 2026-12-18T13:00:00+00:00 | "
                      "2026-12-18T14:30:00+00:00 | CONFIRMED | 'Corte & Escova, 1h30 - Ana \"A\" "
                      "Ñ\\nSouza' | 'Phone: (11) 98765-4321\\nBusiness: Salão; Zoë, \\\\ <b>'",
                  "schedule-" + n(b) +
                      "@crm | 2026-12-19 | 2026-12-20 | CANCELLED | "
                      "'Mão 💅 - Bia' | " +
                      business,
                  "schedule-" + n(d) +
                      "@crm | 2027-06-16T11:00:00+00:00 | "
                      "2027-06-16T12:00:00+00:00 |  | 'Mão 💅 - Bia' | " +
                      business,
              }));
    // The same events, the same UIDs, on the next read.
    EXPECT_EQ(get(port_, "/calendar/" + token + ".ics").body, res.body);
}

// The token is the feed's only credential: unknown or replaced tokens are
// not found, and the log never shows one.
TEST_F(SettingsFeedTest, TokenIsTheCredential) {
    const auto me = signUpIn("America/Sao_Paulo");
    const std::string first = newToken(me);
    EXPECT_NE(get(port_, "/settings", me.session).body.find("/calendar/" + first + ".ics"),
              std::string::npos);
    EXPECT_EQ(get(port_, "/calendar/" + first + ".ics").status, 200);
    const std::string second = newToken(me);
    EXPECT_NE(second, first);
    for (const std::string& target :
         {"/calendar/" + first + ".ics", "/calendar/" + second, "/calendar/" + second + ".txt",
          std::string("/calendar/") + std::string(32, 'A') + ".ics", std::string("/calendar/.ics"),
          std::string("/calendar/%27%20OR%201=1.ics")}) {
        SCOPED_TRACE(target);
        const auto res = get(port_, target);
        EXPECT_EQ(res.status, 404);
        EXPECT_EQ(res.body, "Calendar not found\n");
    }
    EXPECT_EQ(get(port_, "/calendar/" + second + ".ics").status, 200);
    const std::string log = server_->waitForLine([&](const std::string& line) {
        return line.find("/calendar/********.ics") != std::string::npos;
    });
    EXPECT_FALSE(log.empty());
    const std::string out = server_->stdoutText();
    EXPECT_EQ(out.find(first), std::string::npos);
    EXPECT_EQ(out.find(second), std::string::npos);
}

// However the feed path is spelt, as long as some client, proxy or router
// could read it as the feed's, its token stays out of the request log.
TEST_F(SettingsFeedTest, NoSpellingOfTheFeedPathLogsItsToken) {
    const auto me = signUpIn("America/Sao_Paulo");
    const std::string token = newToken(me);
    const std::string spellings[] = {"//calendar/", "/./calendar/", "/%63alendar/", "/CALENDAR/",
                                     "/x/../calendar/"};
    for (std::size_t i = 0; i < std::size(spellings); ++i) {
        SCOPED_TRACE(spellings[i]);
        const std::string mark = "?n=" + std::to_string(i);
        (void)get(port_, spellings[i] + token + ".ics" + mark);
        const std::string line = server_->waitForLine([&](const std::string& l) {
            return l.find("/calendar/********.ics" + mark) != std::string::npos;
        });
        EXPECT_FALSE(line.empty());
    }
    EXPECT_EQ(server_->stdoutText().find(token), std::string::npos);
}

}  // namespace
}  // namespace crm::testing
