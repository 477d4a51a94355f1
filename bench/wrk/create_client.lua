-- POST /clients: the add-client form, as the clients page sends it.
local report = dofile(os.getenv("CRM_WRK_DIR") .. "/report.lua")

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "name=Bench+Client&phone=%2B1+555+0100&email=bench.client%40example.com" ..
           "&address=1+Main+Street&notes=created+by+the+load+test"
report.cookie()
done = report.done
