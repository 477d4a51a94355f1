// The owner's booking settings against the server binary: the form with its
// defaults, what a save stores, the public address, every refused field and
// the session guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/booking/booking_fixture.hpp"

namespace crm::testing {
namespace {

using BookingSettingsTest = BookingTest;

TEST_F(BookingSettingsTest, NeedsASession) {
    for (const char* method : {"GET", "POST"}) {
        SCOPED_TRACE(method);
        const auto res = send(method, "/settings/booking", "", "client_id=1&slug=abc");
        EXPECT_EQ(res.status, 302);
        EXPECT_EQ(res.header("Location"), "/auth/login");
    }
}

// A page never saved shows its defaults: off, Monday to Friday 09:00-18:00,
// lead 120 minutes, horizon 60 days, step 30, buffer 0, cancel 12 hours,
// and each service bookable when its duration reads as a length.
TEST_F(BookingSettingsTest, NeverSavedShowsTheDefaults) {
    const auto me = owner();
    const auto cut = addService(me.client, "Corte & <Barba>", "1h30", 35.5);
    const auto talk = addService(me.client, "Conversa", "a while", 0);
    const auto res = get(port_, "/settings/booking", me.session);
    ASSERT_EQ(res.status, 200) << res.body;
    const std::string& page = res.body;
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.find("<title>Online booking - CRM</title>"), std::string::npos);
    EXPECT_NE(page.find("name=\"client_id\" value=\"" + n(me.client) + "\""), std::string::npos);
    EXPECT_EQ(page.find("name=\"enabled\" value=\"1\" checked"), std::string::npos);
    EXPECT_NE(page.find("name=\"hours_mon\" maxlength=\"200\" value=\"09:00-18:00\""),
              std::string::npos);
    EXPECT_NE(page.find("name=\"hours_sat\" maxlength=\"200\" value=\"\""), std::string::npos);
    for (const char* want :
         {"name=\"lead_minutes\" min=\"0\" max=\"43200\" inputmode=\"numeric\" value=\"120\"",
          "name=\"horizon_days\" min=\"0\" max=\"365\" inputmode=\"numeric\" value=\"60\"",
          "name=\"step_minutes\" min=\"5\" max=\"240\" inputmode=\"numeric\" value=\"30\"",
          "name=\"buffer_minutes\" min=\"0\" max=\"240\" inputmode=\"numeric\" value=\"0\"",
          "name=\"cancel_hours\" min=\"0\" max=\"720\" inputmode=\"numeric\" value=\"12\""}) {
        EXPECT_NE(page.find(want), std::string::npos) << want;
    }
    EXPECT_NE(page.find("<legend>Corte &amp; &lt;Barba&gt; <span class=\"muted\">(1h30)</span>"),
              std::string::npos);
    EXPECT_NE(page.find("name=\"bookable_" + n(cut) + "\" value=\"1\" checked"), std::string::npos);
    EXPECT_NE(page.find("name=\"minutes_" + n(cut) +
                        "\" min=\"1\" max=\"1440\" "
                        "inputmode=\"numeric\" value=\"90\""),
              std::string::npos);
    EXPECT_EQ(page.find("name=\"bookable_" + n(talk) + "\" value=\"1\" checked"),
              std::string::npos);
    EXPECT_NE(page.find("name=\"minutes_" + n(talk) +
                        "\" min=\"1\" max=\"1440\" "
                        "inputmode=\"numeric\" value=\"\""),
              std::string::npos);
    // Another account's client is no page of this one.
    const auto them = owner();
    EXPECT_EQ(get(port_, "/settings/booking?client_id=" + n(them.client), me.session).status, 404);
}

TEST_F(BookingSettingsTest, SavedFieldsReadBack) {
    const auto me = owner("pt-BR");
    const auto second = addClient(me, "Estúdio Ñ");
    const auto cut = addService(second, "Corte", "45 min", 35.5);
    const auto slug = freshSlug("estudio");
    openPage(me, second, "  " + slug + "  ",
             {{"language", "pt-BR"},
              {"hours_mon", "13:00-18:00,09:00-12:00"},
              {"hours_sat", "09:00-13:00"},
              {"closed", "2026-12-25, 2026-12-24,"},
              {"lead_minutes", "60"},
              {"horizon_days", "30"},
              {"step_minutes", "15"},
              {"buffer_minutes", "10"},
              {"cancel_hours", "24"},
              {"auto_confirm", "1"},
              {"bookable_" + n(cut), "1"},
              {"minutes_" + n(cut), "50"}});
    const std::string row = sql_->text(
        "SELECT enabled || '|' || slug || '|' || language || '|' || hours_mon || '|' || "
        "hours_sat || '|' || hours_sun || '|' || closed_days || '|' || lead_minutes || '|' || "
        "horizon_days || '|' || step_minutes || '|' || buffer_minutes || '|' || auto_confirm || "
        "'|' || cancel_hours FROM booking_settings WHERE client_id = " +
        n(second));
    EXPECT_EQ(row, "1|" + slug +
                       "|pt-BR|09:00-12:00, 13:00-18:00|09:00-13:00||2026-12-24, "
                       "2026-12-25|60|30|15|10|1|24");
    EXPECT_EQ(sql_->text("SELECT bookable || '|' || minutes FROM service_booking WHERE "
                         "service_id = " +
                         n(cut)),
              "1|50");

    const auto res =
        get(port_, "/settings/booking?client_id=" + n(second) + "&saved=1", me.session);
    ASSERT_EQ(res.status, 200);
    const std::string& page = res.body;
    EXPECT_NE(page.find("<html lang=\"pt-BR\">"), std::string::npos);
    EXPECT_NE(page.find("Configurações de agendamento salvas."), std::string::npos);
    EXPECT_NE(page.find("<option value=\"" + n(second) + "\" selected>Estúdio Ñ</option>"),
              std::string::npos);
    EXPECT_NE(page.find("name=\"enabled\" value=\"1\" checked"), std::string::npos);
    EXPECT_NE(page.find("value=\"" + slug + "\""), std::string::npos);
    EXPECT_NE(page.find("http://127.0.0.1:" + std::to_string(port_) + "/book/" + slug),
              std::string::npos);
    EXPECT_NE(page.find("<a href=\"/book/" + slug + "\""), std::string::npos);
    EXPECT_NE(page.find(">2026-12-24, 2026-12-25</textarea>"), std::string::npos);
    EXPECT_NE(page.find("<option value=\"pt-BR\" selected>"), std::string::npos);
    EXPECT_NE(page.find("name=\"minutes_" + n(cut) +
                        "\" min=\"1\" max=\"1440\" "
                        "inputmode=\"numeric\" value=\"50\""),
              std::string::npos);

    // Switched off, the page keeps its address; a service left out of the
    // form keeps its choice.
    const auto off =
        post(port_, "/settings/booking", settingsForm(second, slug, {{"enabled", ""}}), me.session);
    EXPECT_EQ(off.status, 302);
    EXPECT_EQ(
        sql_->text("SELECT enabled || slug FROM booking_settings WHERE client_id = " + n(second)),
        "0" + slug);
    EXPECT_EQ(sql_->text("SELECT bookable FROM service_booking WHERE service_id = " + n(cut)), "1");
}

// Each refused form answers 400 with the words of its field and stores
// nothing.
TEST_F(BookingSettingsTest, RefusedFieldsStoreNothing) {
    const auto me = owner();
    const auto them = owner();
    const auto cut = addService(me.client, "Corte", "45", 30);
    const auto theirSlug = freshSlug("theirs");
    openPage(them, them.client, theirSlug);
    const auto mine = freshSlug("mine");
    openPage(me, me.client, mine, {{"bookable_" + n(cut), "1"}, {"minutes_" + n(cut), "45"}});
    const auto stored = [&] {
        return sql_->text(
                   "SELECT enabled || slug || hours_mon || closed_days || lead_minutes || "
                   "horizon_days || step_minutes || buffer_minutes || cancel_hours || updated_at "
                   "FROM booking_settings WHERE client_id = " +
                   n(me.client)) +
               sql_->text(
                   "SELECT bookable || ':' || minutes FROM service_booking WHERE "
                   "service_id = " +
                   n(cut));
    };
    const std::string before = stored();
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string body;
        std::string field;  // whose refusal it is; empty: a plain answer
    };
    const std::string forty(41, 'a');
    const Case cases[] = {
        {{{"slug", "ab"}}, "The address must be 3 to 40 of a-z, 0-9 and -", "slug"},
        {{{"slug", forty}}, "The address must be 3 to 40 of a-z, 0-9 and -", "slug"},
        {{{"slug", "salão"}}, "The address must be 3 to 40 of a-z, 0-9 and -", "slug"},
        {{{"slug", "my shop"}}, "The address must be 3 to 40 of a-z, 0-9 and -", "slug"},
        {{{"slug", "a_b_c"}}, "The address must be 3 to 40 of a-z, 0-9 and -", "slug"},
        {{{"slug", "auth"}}, "The address auth is reserved: choose another", "slug"},
        {{{"slug", "static"}}, "The address static is reserved: choose another", "slug"},
        {{{"slug", "Settings"}}, "The address settings is reserved: choose another", "slug"},
        {{{"slug", "manage"}}, "The address manage is reserved: choose another", "slug"},
        {{{"slug", "book"}}, "The address book is reserved: choose another", "slug"},
        {{{"slug", "agenda"}}, "The address agenda is reserved: choose another", "slug"},
        {{{"slug", theirSlug}}, "The address " + theirSlug + " is taken: choose another", "slug"},
        {{{"slug", ""}}, "Choose an address for the booking page to switch it on", "slug"},
        {{{"language", "fr"}}, "Unknown language", "language"},
        {{{"hours_tue", "9-12"}},
         "The opening hours of Tuesday do not read: write them like 09:00-12:00, 13:00-18:00",
         "hours_tue"},
        {{{"hours_sun", "12:00-09:00"}},
         "The opening hours of Sunday do not read: write them like 09:00-12:00, 13:00-18:00",
         "hours_sun"},
        {{{"hours_mon", "09:00-12:00, 11:00-13:00"}},
         "The opening hours of Monday do not read: write them like 09:00-12:00, 13:00-18:00",
         "hours_mon"},
        {{{"closed", "2026-02-30"}},
         "The days closed do not read: write dates like 2026-12-25, separated by commas",
         "closed"},
        {{{"lead_minutes", "-1"}},
         "Booking closes this many minutes before a start: a whole number from 0 to 43200",
         "lead_minutes"},
        {{{"lead_minutes", "1e3"}},
         "Booking closes this many minutes before a start: a whole number from 0 to 43200",
         "lead_minutes"},
        {{{"horizon_days", "366"}},
         "Booking opens this many days ahead: a whole number from 0 to 365",
         "horizon_days"},
        {{{"step_minutes", "0"}},
         "Minutes between the start times offered: a whole number from 5 to 240",
         "step_minutes"},
        {{{"buffer_minutes", "241"}},
         "Minutes kept free after every appointment: a whole number from 0 to 240",
         "buffer_minutes"},
        {{{"cancel_hours", "99999999"}},
         "Customers may cancel up to this many hours before the start: a whole number from 0 to "
         "720",
         "cancel_hours"},
        {{{"minutes_" + n(cut), "0"}},
         "The length of Corte must be a whole number of minutes from 1 to 1440",
         "minutes_" + n(cut)},
        {{{"minutes_" + n(cut), "1441"}},
         "The length of Corte must be a whole number of minutes from 1 to 1440",
         "minutes_" + n(cut)},
        {{{"bookable_" + n(cut), "1"}, {"minutes_" + n(cut), ""}},
         "Give Corte a length in minutes to make it bookable",
         "minutes_" + n(cut)},
        {{{"client_id", n(them.client)}}, "Unknown business", ""},
        {{{"client_id", "abc"}}, "Unknown business", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::vector<std::pair<std::string, std::string>> fields{{"bookable_" + n(cut), "1"},
                                                                {"minutes_" + n(cut), "45"}};
        for (const auto& f : c.fields) {
            const auto at = std::find_if(fields.begin(), fields.end(),
                                         [&](const auto& x) { return x.first == f.first; });
            if (at != fields.end()) {
                at->second = f.second;
            } else {
                fields.push_back(f);
            }
        }
        const auto res =
            post(port_, "/settings/booking", settingsForm(me.client, mine, fields), me.session);
        EXPECT_EQ(res.status, 400);
        if (c.field.empty()) {
            EXPECT_EQ(res.body, c.body + "\n");
            continue;
        }
        // The form comes back whole, the refusal beside its field.
        EXPECT_NE(
            res.body.find("<p class=\"error\" id=\"" + c.field + "-error\">" + c.body + "</p>"),
            std::string::npos)
            << res.body;
        EXPECT_NE(res.body.find("aria-describedby=\"" + c.field + "-error\""), std::string::npos);
        EXPECT_NE(res.body.find("name=\"client_id\" value=\"" + n(me.client) + "\""),
                  std::string::npos);
    }
    EXPECT_EQ(stored(), before);

    // Every refused field at once, each beside its field, what was typed kept.
    const auto res = post(
        port_, "/settings/booking",
        settingsForm(me.client, "My Shop!",
                     {{"hours_wed", "9h-18h"}, {"step_minutes", "7 <b>"}, {"closed", "natal"}}),
        me.session);
    EXPECT_EQ(res.status, 400);
    for (const char* want :
         {"id=\"slug-error\"", "id=\"hours_wed-error\"", "id=\"step_minutes-error\"",
          "id=\"closed-error\"", "value=\"My Shop!\"", "value=\"9h-18h\"", "value=\"7 &lt;b&gt;\"",
          ">natal</textarea>"}) {
        EXPECT_NE(res.body.find(want), std::string::npos) << want;
    }
    EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace crm::testing
