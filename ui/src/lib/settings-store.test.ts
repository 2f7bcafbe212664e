import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fake } from "../testing/fake-native";
import { listenToSettingsNotices, readSetting, writeSetting } from "./settings-store";

vi.mock("../native", () => import("../testing/fake-native"));

describe("notices of the settings store", () => {
  const heard: string[] = [];
  let stop = () => {};

  beforeEach(() => {
    fake.reset();
    heard.length = 0;
  });

  afterEach(() => stop());

  it("reach the listener with the access that brought them", async () => {
    stop = listenToSettingsNotices((text) => heard.push(text));
    fake.storeNotice = "kept aside";
    await writeSetting("darkMode", true);
    await readSetting("darkMode");
    expect(heard).toEqual(["kept aside"]);
  });

  it("that came before anyone listened wait for the first listener, and reach it once", async () => {
    fake.storeNotice = "kept aside";
    await readSetting("presets");
    stop = listenToSettingsNotices((text) => heard.push(text));
    stop();
    stop = listenToSettingsNotices((text) => heard.push(`again: ${text}`));
    expect(heard).toEqual(["kept aside"]);
  });
});
