#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "internal/web/log_line.hpp"

namespace crm::web {
namespace {

TEST(LogMask, PasswordsFeedTokensAndPrivateLinks) {
    struct Case {
        const char* name;
        std::string_view target;
        std::string want;
    };
    const Case cases[] = {
        {"plain path", "/agenda?days=7", "/agenda?days=7"},
        {"password", "/auth/login?email=a&password=secret",
         "/auth/login?email=a&password=********"},
        {"feed token", "/calendar/abcDEF0123456789abcDEF0123456789.ics", "/calendar/********.ics"},
        {"feed token and query", "/calendar/abc.ics?x=1", "/calendar/********.ics?x=1"},
        {"feed without suffix", "/calendar/abc", "/calendar/********"},
        {"absolute form", "http://h/calendar/abc.ics", "http://h/calendar/********.ics"},
        {"escaped token", "/calendar/%41bc.ics", "/calendar/********.ics"},
        {"the folder alone", "/calendar/", "/calendar/"},
        {"other prefix", "/x/calendar/abc.ics", "/x/calendar/abc.ics"},
        {"double slash", "//calendar/abc.ics", "/calendar/********.ics"},
        {"dot segment", "/./calendar/abc.ics", "/calendar/********.ics"},
        {"escaped letter", "/%63alendar/abc.ics", "/calendar/********.ics"},
        {"capitals", "/CALENDAR/abc.ics", "/calendar/********.ics"},
        {"escaped slash", "/calendar%2Fabc.ics", "/calendar/********.ics"},
        {"back out of a folder", "/x/../calendar/abc.ics?y=1", "/calendar/********.ics?y=1"},
        {"slashes after", "/calendar//abc", "/calendar/********"},
        {"absolute odd form", "http://h//calendar/abc.ics", "http://h/calendar/********.ics"},
        {"back out too far", "/../x/calendar/abc.ics", "/../x/calendar/abc.ics"},
        {"private link", "/book/manage/abcDEF0123456789abcDEF0123456789", "/book/manage/********"},
        {"private link's event", "/book/manage/abc.ics", "/book/manage/********.ics"},
        {"private link's cancel", "/book/manage/abc/cancel?x=1",
         "/book/manage/********/cancel?x=1"},
        {"private link spelled otherwise", "/BOOK//%6Danage/abc", "/book/manage/********"},
        {"private link with more after", "/book/manage/abc/x/y", "/book/manage/********"},
        {"the links' folder alone", "/book/manage/", "/book/manage/"},
        {"a booking page", "/book/salon/times?date=2026-12-18",
         "/book/salon/times?date=2026-12-18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(maskPasswords(c.target), c.want);
    }
}

}  // namespace
}  // namespace crm::web
