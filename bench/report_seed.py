"""The data that bench/reports.py measures the reports and exports on.

A year of a busy salon business (2025, fixed dates so that every run reads the
same rows): eight businesses, 1,200 customers, six services each, about a
hundred appointments a day with mixed statuses, and their payments: mostly
paid, some owed, four methods, a few recorded without a valid payment date
(they count on the day they were recorded) and some sales without an
appointment. The twin account holds the same businesses, customers and
services but only one month's appointments and payments, row for row as in
the year. A third account holds 100,000 payments for the CSV export.

Rows go in through SQLite, as bench/run seeds its accounts, in one
transaction per account.
"""

import bisect
import calendar
import datetime
import random

YEAR = 2025
MONTH = 6  # the month measured alone: June
BUSINESSES = 8
CUSTOMERS = 1200
SERVICES = (
    ("Haircut", 60.0, "45 min"),
    ("Colouring", 180.0, "2h"),
    ("Manicure", 35.0, "40 min"),
    ("Blow-dry", 49.9, "30 min"),
    ("Hydration", 90.0, "1h"),
    ("Beard trim", 40.0, "30 min"),
)
STATUSES = (("done", 78), ("no-show", 6), ("cancelled", 9), ("confirmed", 4), ("pending", 3))
METHODS = (("pix", 40), ("card", 35), ("cash", 20), ("transfer", 5))
EXPORT_PAYMENTS = 100_000


def month_period(year=YEAR, month=MONTH):
    last = calendar.monthrange(year, month)[1]
    return "%04d-%02d-01" % (year, month), "%04d-%02d-%02d" % (year, month, last)


def year_period(year=YEAR):
    return "%04d-01-01" % year, "%04d-12-31" % year


def epoch(day, seconds=0):
    return int(calendar.timegm(day.timetuple())) + seconds


def weighted(rng, table):
    values, weights = zip(*table)
    return rng.choices(values, weights)[0]


def counting_day(payment):
    """The day a payment counts on in the report: its payment_date when that
    is a valid date, else the day it was recorded."""
    text = payment["payment_date"]
    try:
        if datetime.date.fromisoformat(text).isoformat() == text:
            return text
    except (TypeError, ValueError):
        pass
    return datetime.datetime.fromtimestamp(payment["created_at"], datetime.timezone.utc).date().isoformat()


def salon_year(seed=7):
    """The year's rows with indices for references: (customers, services,
    appointments, payments), each a list of dicts."""
    rng = random.Random(seed)
    start = datetime.date(YEAR, 1, 1)
    customers = []
    for i in range(CUSTOMERS):
        # Two in five were customers before the year; the others arrive in it.
        if rng.random() < 0.4:
            created = epoch(start) - rng.randrange(1, 400 * 86400)
        else:
            created = epoch(start) + rng.randrange(0, 365 * 86400)
        name = "Customer %d %s" % (i, rng.choice(("Silva", "Souza", "O'Neil", "Costa, Jr.", "Lima")))
        customers.append({
            "client": i % BUSINESSES, "name": name, "phone": "+55 11 9%08d" % (10_000_000 + i),
            "birth_date": "%04d-%02d-%02d" % (1960 + i % 45, 1 + i % 12, 1 + i % 28),
            "instagram": "@customer%d" % i, "created_at": created,
        })
    services = []
    for b in range(BUSINESSES):
        for name, price, duration in SERVICES:
            services.append({"client": b, "name": name, "price": price, "duration": duration,
                             "created_at": epoch(start) - 500 * 86400})
    # Each business's customers in the order they arrived, to book only
    # customers who were there by the day.
    arrivals = [sorted((c["created_at"], i) for i, c in enumerate(customers) if c["client"] == b)
                for b in range(BUSINESSES)]

    appointments, payments = [], []
    for offset in range(365):
        day = start + datetime.timedelta(days=offset)
        busy = 3 if day.weekday() == 6 else 16
        for b in range(BUSINESSES):
            known = arrivals[b][:bisect.bisect_right(arrivals[b], (epoch(day, 86399), CUSTOMERS))]
            if not known:
                continue
            for _ in range(rng.randrange(busy // 2, busy + 1)):
                customer = rng.choice(known)[1]
                service = b * len(SERVICES) + rng.randrange(len(SERVICES))
                status = weighted(rng, STATUSES)
                a = len(appointments)
                appointments.append({
                    "client": b, "customer": customer, "service": service,
                    "plan_date": day.isoformat(),
                    "time": "%02d:%02d" % (8 + rng.randrange(12), rng.choice((0, 30))),
                    "status": status, "created_at": epoch(day) - rng.randrange(0, 20 * 86400),
                })
                price = services[service]["price"]
                if status == "done" or (status in ("confirmed", "pending") and rng.random() < 0.2):
                    paid = rng.random() < 0.93
                elif status == "no-show" and rng.random() < 0.3:
                    paid, price = False, 20.0  # the no-show fee, often never paid
                else:
                    continue
                roll = rng.random()
                recorded = epoch(day, 9 * 3600 + rng.randrange(10 * 3600))
                payments.append({
                    "client": b, "customer": customer, "appointment": a, "has_paid": int(paid),
                    "amount": round(price * rng.choice((1, 1, 1, 0.9)), 2),
                    "payment_date": day.isoformat() if roll < 0.95
                    else "" if roll < 0.98 else day.strftime("%d/%m/%Y"),
                    "method": weighted(rng, METHODS), "created_at": recorded,
                })
            # Products sold over the counter, without an appointment.
            if rng.random() < 0.4:
                customer = rng.choice(known)[1]
                payments.append({
                    "client": b, "customer": customer, "appointment": None,
                    "has_paid": int(rng.random() < 0.97),
                    "amount": round(rng.uniform(15, 120), 2), "payment_date": day.isoformat(),
                    "method": weighted(rng, METHODS),
                    "created_at": epoch(day, 10 * 3600 + rng.randrange(8 * 3600)),
                })
    return customers, services, appointments, payments


def only_month(appointments, payments):
    """The month's rows: appointments planned in it, payments counting in it,
    and the appointments those payments name (so each payment keeps its
    service)."""
    first, last = month_period()
    kept_payments = [p for p in payments if first <= counting_day(p) <= last]
    named = {p["appointment"] for p in kept_payments if p["appointment"] is not None}
    kept = [i for i, a in enumerate(appointments)
            if first <= a["plan_date"] <= last or i in named]
    return kept, kept_payments


def insert_salon(db, account, customers, services, appointments, payments, keep=None):
    """Inserts the rows for `account` (appointments only at the indices in
    `keep` when given) in one transaction."""
    with db:
        clients = []
        for b in range(BUSINESSES):
            cur = db.execute(
                "INSERT INTO clients (account_id, name, phone, email, address, notes, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                (account, "Salon %d" % (b + 1), "+55 11 3%07d" % b, "salon%d@example.com" % b,
                 "Rua %d, Sao Paulo" % (b + 1), "", epoch(datetime.date(YEAR - 2, 1, 1))))
            clients.append(cur.lastrowid)
        customer_ids = []
        for c in customers:
            cur = db.execute(
                "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                (clients[c["client"]], c["name"], c["phone"], c["birth_date"], c["instagram"],
                 c["created_at"]))
            customer_ids.append(cur.lastrowid)
        service_ids = []
        for s in services:
            cur = db.execute(
                "INSERT INTO services (client_id, name, price, description, duration, created_at) "
                "VALUES (?, ?, ?, '', ?, ?)",
                (clients[s["client"]], s["name"], s["price"], s["duration"], s["created_at"]))
            service_ids.append(cur.lastrowid)
        schedule_ids = {}
        for i in (range(len(appointments)) if keep is None else keep):
            a = appointments[i]
            cur = db.execute(
                "INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, "
                "status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                (clients[a["client"]], customer_ids[a["customer"]], service_ids[a["service"]],
                 a["plan_date"], a["time"], a["status"], a["created_at"]))
            schedule_ids[i] = cur.lastrowid
        db.executemany(
            "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
            "payment_date, payment_method, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            [(clients[p["client"]], customer_ids[p["customer"]],
              None if p["appointment"] is None else schedule_ids[p["appointment"]],
              p["has_paid"], p["amount"], p["payment_date"], p["method"], p["created_at"])
             for p in payments])
    return len(schedule_ids), len(payments)


def insert_export(db, account, count=EXPORT_PAYMENTS, seed=11):
    """`count` payments over 500 customers of two businesses, some with
    texts that CSV has to quote or defuse."""
    rng = random.Random(seed)
    names = ("Ana Souza", "Bruno \"Bi\" Lima", "Carla, Dias", "=Dora", "Eva\nNova", "Fábio Ñunes")
    with db:
        clients = [db.execute(
            "INSERT INTO clients (account_id, name, created_at) VALUES (?, ?, 0)",
            (account, "Export salon %d" % b)).lastrowid for b in range(2)]
        customers = [db.execute(
            "INSERT INTO customers (client_id, name, phone, created_at) VALUES (?, ?, ?, 0)",
            (clients[i % 2], "%s %d" % (names[i % len(names)], i), "11 9%08d" % i)).lastrowid
            for i in range(500)]
        start = epoch(datetime.date(YEAR, 1, 1))
        db.executemany(
            "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
            "payment_date, payment_method, created_at) VALUES (?, ?, NULL, ?, ?, ?, ?, ?)",
            [(clients[i % 2], customers[i % 500], int(rng.random() < 0.9),
              round(rng.uniform(10, 300), 2),
              datetime.date.fromordinal(datetime.date(YEAR, 1, 1).toordinal() + i % 365).isoformat(),
              weighted(rng, METHODS), start + i * 300)
             for i in range(count)])
