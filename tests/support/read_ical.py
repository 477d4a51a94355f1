# Reads an iCalendar file with Debian's python3-icalendar and prints one
# line per event, fields split by " | ", so that a test compares what a real
# parser made of the feed.
import sys

import icalendar

with open(sys.argv[1], 'rb') as f:
    calendar = icalendar.Calendar.from_ical(f.read())
for event in calendar.walk('VEVENT'):
    fields = [
        str(event['UID']),
        event.decoded('DTSTART').isoformat(),
        event.decoded('DTEND').isoformat(),
        str(event.get('STATUS', '')),
        repr(str(event['SUMMARY'])),
        repr(str(event['DESCRIPTION'])),
    ]
    print(' | '.join(fields))
