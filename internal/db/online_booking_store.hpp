#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// A business's (a client's) booking page as stored. Numbers are as the
// owner saved them; a page never saved has `stored` false and the caller
// fills in its defaults.
struct BookingPage {
    std::int64_t clientID = 0;
    std::int64_t accountID = 0;
    bool stored = false;
    bool enabled = false;
    std::string slug;      // empty until chosen
    std::string language;  // "en", "pt-BR", or empty: the account's
    // Each weekday's opening intervals as the owner wrote them, 0 Sunday to
    // 6 Saturday ("09:00-12:00, 13:00-18:00"; empty: closed).
    std::array<std::string, 7> hours;
    std::string closedDays;  // "YYYY-MM-DD, YYYY-MM-DD"
    std::int64_t leadMinutes = 0;
    std::int64_t horizonDays = 0;
    std::int64_t stepMinutes = 0;
    std::int64_t bufferMinutes = 0;
    bool autoConfirm = false;
    std::int64_t cancelHours = 0;
    // The client's own name and phone, which the public pages show.
    std::string businessName;
    std::string businessPhone;
};

// A service of the business with what booking keeps beside it.
struct BookingService {
    std::int64_t serviceID = 0;
    std::string name;
    double price = 0;
    std::string duration;     // the services page's text
    bool configured = false;  // whether the owner has saved its booking flags
    bool bookable = false;
    std::int64_t minutes = 0;  // 0: no length set
};

// What the owner set for one service on the booking page.
struct ServiceBookingChoice {
    std::int64_t serviceID = 0;
    bool bookable = false;
    std::int64_t minutes = 0;
};

// An appointment of a business's day that still takes its time (any status
// but cancelled): its time as stored and its service's length as known.
struct BusyTime {
    std::string time;
    std::string duration;      // the service's text, empty when gone
    std::int64_t minutes = 0;  // the booking length set for it, 0 when none
};

// A booking a customer asked for. The customer is found among the client's
// by any of `phoneDigits` (the digits of their phone and its other national
// or international forms), else made with `name` and `phone`.
struct OnlineBookingRequest {
    std::int64_t clientID = 0;
    std::int64_t serviceID = 0;
    std::string date;  // YYYY-MM-DD
    std::string time;  // HH:MM
    std::string name;
    std::string phone;
    std::array<std::string, 3> phoneDigits;
    std::string note;
    std::string token;   // the private link's credential
    std::string status;  // what the appointment starts with
    std::int64_t now = 0;
    // Online bookings still pending from `today` on that the business may
    // have at once; beyond them a new one is refused.
    std::string today;
    std::int64_t pendingBound = 0;
};

enum class BookingOutcome {
    Booked,
    Taken,   // the time was no longer free
    Full,    // the business has its bound of pending online bookings
    Closed,  // the page is switched off or gone
};

struct BookingResult {
    BookingOutcome outcome = BookingOutcome::Closed;
    std::int64_t scheduleID = 0;  // when booked
};

// Whether the time asked for is still free, given the day's appointments as
// the unit of writes sees them.
using StillFree = std::function<bool(const std::vector<BusyTime>&)>;

// An online booking as its private link shows it.
struct OnlineBooking {
    std::int64_t scheduleID = 0;
    std::int64_t clientID = 0;
    std::int64_t accountID = 0;
    std::string slug;
    std::string language;
    std::int64_t cancelHours = 0;
    std::string businessName;
    std::string businessPhone;
    std::string serviceName;
    std::string duration;
    std::int64_t minutes = 0;
    std::string planDate;
    std::string time;
    std::string status;
    std::string customerName;
    std::int64_t cancelledAt = 0;  // 0 unless the customer cancelled
};

enum class CancelOutcome { Cancelled, AlreadyCancelled, TooLate };

// Whether an online booking may still be cancelled now.
using MayCancel = std::function<bool(const OnlineBooking&)>;

// The online bookings an owner has not seen on the agenda yet.
struct NewBookings {
    std::int64_t count = 0;
    std::int64_t newest = 0;  // the newest one's appointment id, 0 when none
};

// Customers booking themselves: each business's booking page, the length
// and bookability of its services, and the online bookings with their
// private links.
class OnlineBookingStore {
public:
    virtual ~OnlineBookingStore() = default;

    // The booking page of the account's client `clientID`; the no-rows error
    // when the account has no such client.
    virtual Result<BookingPage> page(std::int64_t accountID, std::int64_t clientID) = 0;

    // The switched-on page at address `slug`; the no-rows error when none.
    virtual Result<BookingPage> published(std::string_view slug) = 0;

    // Stores the page and the choices of its client's services as one unit;
    // choices of another client's services are left out. Fails with
    // Fault::Taken when another page has the slug, with the no-rows error
    // when the account has no such client.
    virtual Err save(std::int64_t accountID, const BookingPage& page,
                     const std::vector<ServiceBookingChoice>& services, std::int64_t now) = 0;

    // The client's services by name, at most `limit`.
    virtual Result<std::vector<BookingService>> services(std::int64_t clientID,
                                                         std::int64_t limit) = 0;

    // One service of the client; the no-rows error when the client has none
    // of that id.
    virtual Result<BookingService> service(std::int64_t clientID, std::int64_t serviceID) = 0;

    // The client's appointments on `day` (YYYY-MM-DD) that still take their
    // time, at most `limit`.
    virtual Result<std::vector<BusyTime>> day(std::int64_t clientID, std::string_view day,
                                              std::int64_t limit) = 0;

    // In one unit of writes, which other bookings of the business wait for:
    // checks the page is on and the bound of pending bookings, reads the
    // day's appointments (at most `dayLimit`), asks `stillFree`, and only
    // then finds or makes the customer and stores the appointment and its
    // private link.
    virtual Result<BookingResult> book(const OnlineBookingRequest& booking, std::int64_t dayLimit,
                                       const StillFree& stillFree) = 0;

    // The online booking of private link `token`; the no-rows error when
    // none.
    virtual Result<OnlineBooking> byToken(std::string_view token) = 0;

    // In one unit: cancels the booking of `token` when `mayCancel` allows it
    // (a cancelled one stays as it is); the no-rows error when none.
    virtual Result<CancelOutcome> cancel(std::string_view token, std::int64_t now,
                                         const MayCancel& mayCancel) = 0;

    // The account's online bookings made since its owner last saw the
    // agenda.
    virtual Result<NewBookings> unseen(std::int64_t accountID) = 0;

    // Records that the owner has seen the online bookings up to appointment
    // `upTo` (an older mark stays where it is).
    virtual Err markSeen(std::int64_t accountID, std::int64_t upTo) = 0;
};

}  // namespace crm::db
