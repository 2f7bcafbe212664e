import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The build lands in ../out, which the native build packs into the executable.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "../out",
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["./src/test-setup.ts"],
    passWithNoTests: true,
  },
});
