"""City and Taxi: routes through the town."""
from .common import component, obj, prefab_at, r
from .levels import (check_props_clear, fall_catcher, course_point, destination_point, group, level, level_model, marker, pick_up_point,
                     second_vehicle_marker, spawn, time_limit, traffic_car, scene, STOP_SECONDS)
from .town import Town

CITY_LEVELS, TAXI_LEVELS = 10, 10
COIN_LEVELS, RING_LEVELS = (5, 6), (7, 8)
COINS_PER_LEVEL, RINGS_PER_LEVEL = 10, 8
CUT_SCENE_LEVELS = (2, 3)  # City and Taxi 2 and 3 open with the driver's phone call

# Traffic: loops of road corners (junction centres); cars keep to the right-hand lane.
TRAFFIC_LOOPS = {
    "BlockLoop": [[-240, 0, -240], [-80, 0, -240], [-80, 0, -80], [-240, 0, -80]],
    "HarbourLoop": [[80, 0, 80], [240, 0, 80], [240, 0, 240], [80, 0, 240]],
    "CrossLoop": [[-80, 0, -240], [240, 0, -240], [240, 0, 80], [-80, 0, 80]],
    "NorthLoop": [[-240, 0, 80], [80, 0, 80], [80, 0, 240], [-240, 0, 240]],
    "RingLoop": [[-240, 0, -240], [-240, 0, 240], [240, 0, 240], [240, 0, -240]],
}
TRAFFIC_CARS = {"BlockLoop": 1, "HarbourLoop": 1, "CrossLoop": 2, "NorthLoop": 1, "RingLoop": 2}
# The getaway car of City 4 and the patrol car of City 9 drive routes of their own.
CHASE_ROUTES = {"Getaway": [[240, 0, -80], [240, 0, 240], [-80, 0, 240], [-80, 0, -80]],
                "Patrol": [[80, 0, -240], [80, 0, 80], [-240, 0, 80], [-240, 0, -240]]}
CHASE_VEHICLE = {"Getaway": "Vehicle_5", "Patrol": "Vehicle_6"}


def lane(axis, centre, at, heading):
    return Town.lane(axis, centre, at, heading)


# City missions: spawn (road, at, heading), pick-up place, destination place.
CITY = {
    1: (("z", -80, -40, 1), "StationLayBy", "MarketLayBy"),
    2: (("x", -80, -200, 1), "WestLot_Bay2", "SchoolLayBy"),
    3: (("z", 240, 0, -1), "NorthLot_Bay5", "ChurchLayBy"),
    4: (("x", 240, -200, 1), "EastLot_Bay2", "HarbourLayBy"),
    9: (("z", -240, -150, 1), "SouthLot_Bay5", "MillLayBy"),
    10: (("z", 240, 200, -1), "WestLot_Bay5", "EastLot_Bay5"),
}
# Coin and ring levels: a route of road corners from the spawn; the items stand along it.
COLLECTION_ROUTES = {
    5: (("z", -240, -200, 1), [[-80, 0, -240], [-80, 0, 80], [80, 0, 80]]),
    6: (("x", 80, -200, 1), [[80, 0, -80], [-80, 0, -80], [-80, 0, 0], [80, 0, 0], [80, 0, 80], [240, 0, 80]]),
    7: (("x", -240, -200, 1), [[-240, 0, -80], [-80, 0, -80], [-80, 0, 0], [80, 0, 0], [80, 0, 240]]),
    8: (("z", 240, 200, -1), [[80, 0, 240], [80, 0, 80], [0, 0, 80], [0, 0, -80], [240, 0, -80], [240, 0, -240]]),
}
PLACE_ORDER = ["StationLayBy", "NorthLot_Bay5", "MarketLayBy", "WestLot_Bay2", "HarbourLayBy", "EastLot_Bay5",
               "ChurchLayBy", "SouthLot_Bay2", "SchoolLayBy", "NorthLot_Bay2", "MillLayBy", "WestLot_Bay5",
               "EastLot_Bay2", "SouthLot_Bay5"]


def city_text(n):
    if n == 4:
        return ("Pick up the detective at the green bay, then keep the getaway car in sight until the "
                "timer runs out, or drop the detective at the yellow bay.")
    if n == 9:
        return "Pick up the officer at the green bay and take them to the yellow bay; avoid the patrol car."
    return "Pick up the customer at the green bay and drop them at the yellow bay."


def along(route_start, corners, count, first=40.0, last=20.0):
    """`count` points spread evenly along a route of road corners, with their headings."""
    import math
    pts = [route_start] + corners
    legs = [(a, b, math.dist(a, b)) for a, b in zip(pts, pts[1:])]
    total = sum(length for _, _, length in legs)
    spacing = (total - first - last) / (count - 1)
    out = []
    for k in range(count):
        s = first + spacing * k
        for a, b, length in legs:
            if s <= length or (a, b, length) == legs[-1]:
                d = [(b[0] - a[0]) / length, 0, (b[2] - a[2]) / length]
                # items near a corner move off it, so that none stands in the junction
                s = min(max(s, 12.0), length - 12.0)
                out.append(([a[0] + d[0] * s, 0, a[2] + d[2] * s], d))
                break
            s -= length
    return out


def collection_level(town, n, scene_name):
    road, corners = COLLECTION_ROUTES[n]
    start, yaw = lane(*road)
    centre_start = {"x": [road[1], 0, road[2]], "z": [road[2], 0, road[1]]}[road[0]]
    length = town.w.route_length([start] + corners)
    points = along(centre_start, corners, COINS_PER_LEVEL if n in COIN_LEVELS else RINGS_PER_LEVEL)
    seconds = time_limit(scene_name, n, CITY_LEVELS, length, 0, "town")
    items = []
    if n in COIN_LEVELS:
        text = "Collect all %d coins along the streets before the time runs out." % COINS_PER_LEVEL
        hud = [{"fields": {"CoinCollected": {"gpui": "/HUD"}}}]
        for k, (p, d) in enumerate(points):
            side = [0, -3, 3][k % 3] if n == 6 else 3
            q = [p[0] + d[2] * side, 0, p[2] - d[0] * side]
            town.w.require_ground("City %d coin %d" % (n, k + 1), q)
            items.append(prefab_at("coin", "Coin_%d" % (k + 1), q, hud))
        items = group("Coins", items)
    else:
        text = "Ride through all %d rings along the streets before the time runs out." % RINGS_PER_LEVEL
        hud = [{"fields": {"RingsCollected": {"gpui": "/HUD"}}}]
        import math
        for k, (p, d) in enumerate(points):
            side = [3, -3][k % 2] if n == 8 else 3
            q = [p[0] + d[2] * side, 0, p[2] - d[0] * side]
            town.w.require_ground("City %d ring %d" % (n, k + 1), q)
            items.append(prefab_at("ring", "Ring_%d" % (k + 1), q, hud, rotation=(0, math.degrees(math.atan2(d[0], d[2])), 0)))
        items = group("Rings", items)
    unused, unused_yaw = town.places["MarketLayBy"]
    children = [spawn(start, yaw), group("PickUps", [course_point(seconds)]),
                group("Destinations", [destination_point("Unused", unused, unused_yaw)]),
                second_vehicle_marker([start[0] - 3, 0, start[2]]), items]
    return level(n, level_model(text), children)


def city_levels(town):
    levels = []
    for n in range(1, CITY_LEVELS + 1):
        if n in COLLECTION_ROUTES:
            levels.append(collection_level(town, n, "GamePlay"))
            continue
        road, pick, drop = CITY[n]
        start, yaw = lane(*road)
        pick_p, pick_yaw = town.places[pick]
        drop_p, drop_yaw = town.places[drop]
        metres = town.w.route_length([start, pick_p, drop_p])
        seconds = time_limit("GamePlay", n, CITY_LEVELS, metres, 2, "town")
        flags = {"isCustomer": True}
        if n == 4:
            flags["isCriminal"] = True
        if n == 9:
            flags["isCop"] = True
        if n in CUT_SCENE_LEVELS:
            flags["hasCutScene"] = True
        model = level_model(city_text(n), **flags)
        for what, p in (("spawn", start), ("pick-up", pick_p), ("destination", drop_p)):
            town.w.require_ground("City %d %s" % (n, what), p)
        other = town.places[pick][0]
        second = [other[0] + 8, 0, other[2] + 8] if n in (4, 9) else [start[0] - 3, 0, start[2]]
        town.w.require_ground("City %d second vehicle" % n, second)
        levels.append(level(n, model, [
            spawn(start, yaw),
            group("PickUps", [pick_up_point("Customer", pick_p, seconds, passenger_number=0, yaw=pick_yaw)]),
            group("Destinations", [destination_point("Drop", drop_p, drop_yaw)]),
            second_vehicle_marker(second)]))
    return levels


TAXI_PAIRS = 12  # (5, 6) ... (27, 28) after the first pair
TAXI_SPAWNS = [("z", -80, -40, 1), ("x", 80, -200, 1), ("z", 80, 200, -1), ("x", -80, 200, -1), ("z", 240, -200, 1),
               ("x", 240, 0, -1), ("z", -240, 150, -1), ("x", -240, -150, 1), ("z", 80, -150, 1), ("x", 80, 150, -1)]


def taxi_fares(town, n):
    """The pick-up and destination places of every fare of Taxi level n (13 pairs laid out): a
    tour of the town's bays, each fare a hop or two round it from where the last one ended."""
    import math
    ring = sorted(town.places, key=lambda k: math.atan2(town.places[k][0][2], town.places[k][0][0]))
    k0 = (5 * n) % len(ring)
    hop = 1 + n % 3
    out, at = [], k0
    for i in range(TAXI_PAIRS + 1):
        pick = ring[at % len(ring)]
        drop = ring[(at + hop) % len(ring)]
        out.append((pick, drop))
        at += hop + 1
    return out


def taxi_levels(town):
    levels, limits = [], []
    for n in range(1, TAXI_LEVELS + 1):
        fares = n + 2
        start, yaw = lane(*TAXI_SPAWNS[n - 1])
        pairs = taxi_fares(town, n)
        route = [start]
        for a, b in pairs[:fares]:
            route += [town.places[a][0], town.places[b][0]]
        metres = town.w.route_length(route)
        seconds = time_limit("taxi", n, TAXI_LEVELS, metres, 2 * fares, "town")
        # each delivery adds 30 s to the clock: the first point's seconds leave them out
        seconds = max(60, seconds - 30 * (fares - 1))
        limits.append(seconds + 30 * fares)
        flags = {"isCustomer": True}
        if n in CUT_SCENE_LEVELS:
            flags["hasCutScene"] = True
        model = level_model("Carry %d customers: pick each one up at the green bay and drop them at the yellow bay. "
                            "Every drop adds 30 seconds." % fares, **flags)
        town.w.require_ground("Taxi %d spawn" % n, start)
        children = [spawn(start, yaw)]
        for fare, (a, b) in enumerate(pairs):
            (pa, ya), (pb, yb) = town.places[a], town.places[b]
            pick = group("PickUps_%d" % (fare + 1), [pick_up_point("Customer", pa, seconds, passenger_number=fare % 4,
                                                                   tag="pickingpoint", yaw=ya)], active=fare == 0)
            drop = group("Destinations_%d" % (fare + 1), [destination_point("stop", pb, yb)], active=False)
            children += [pick, drop]
            if fare == 0:
                children += [second_vehicle_marker([start[0] - 3, 0, start[2]]), obj("Props")]
        levels.append(level(n, model, children))
    return levels, limits


def traffic(town):
    loops, cars = [], []
    for name, corners in TRAFFIC_LOOPS.items():
        points = Town.lane_loop(corners)
        loops.append(obj(name, children=[marker("W%d" % i, p) for i, p in enumerate(points)]))
        names = ["/Traffic/%s/W%d" % (name, i) for i in range(len(points))]
        count = TRAFFIC_CARS[name]
        for k in range(count):
            start = (k * len(names) // count + 1) % len(names)
            cars.append(traffic_car("TrafficCar_%s_%d" % (name, k + 1), names[start:] + names[:start]))
    for name, corners in CHASE_ROUTES.items():
        points = Town.lane_loop(corners)
        loops.append(obj(name, children=[marker("W%d" % i, p) for i, p in enumerate(points)]))
    return obj("Traffic", children=loops + cars)


def chase_vehicles(objects):
    """The getaway and patrol cars drive their routes on rails once the level brings them in."""
    for name, vehicle in CHASE_VEHICLE.items():
        points = len(Town.lane_loop(CHASE_ROUTES[name]))
        for o in objects:
            if o.get("name") == vehicle:
                o["overrides"] = [{"fields": {"Rigidbody": {"isKinematic": True}}}]
                o["components"] = [component("PathMover", waypoints=["/Traffic/%s/W%d" % (name, i) for i in range(points)],
                                             speed=9.0, loop=True, moveToPath=True, turnSpeed=4.0)]


def town_scenes():
    town = Town()
    town.objects.append(town.w.road_graph_object())
    town.objects.append(fall_catcher([0, 0], [720, 720]))
    city_lv = city_levels(town)
    check_props_clear(town.w, "GamePlay", city_lv)
    city = scene("GamePlay", town.objects + [traffic(town)], city_lv, world=town.w,
                 hud_fields={"totalCoins": COINS_PER_LEVEL, "totalRings": RINGS_PER_LEVEL}, cut_scene="StartingCutScene")
    chase_vehicles(city["objects"])
    taxi_lv, limits = taxi_levels(town)
    check_props_clear(town.w, "taxi", taxi_lv)
    # Taxi pays by the seconds left against the HUD's reference time: it must stay above every
    # clock a Taxi level can show, extra seconds included, so that every fare pays.
    reference = int(max(limits) + 60) // 10 * 10
    taxi = scene("taxi", town.objects + [traffic(town)], taxi_lv, hud_fields={"numOfSecs": reference}, world=town.w,
                 cut_scene="StartingCutScene")
    return town, [city, taxi]
