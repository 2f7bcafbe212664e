import { useEffect, useRef } from "react";
import "./ErrorBanner.css";

interface ErrorBannerProps {
  errorMessage: string;
}

export function ErrorBanner({ errorMessage }: ErrorBannerProps) {
  const bannerRef = useRef<HTMLDivElement>(null);
  // The banner stands at the foot of the right column, which can reach below the window:
  // a failure the user cannot see looks like nothing happened.
  useEffect(() => {
    bannerRef.current?.scrollIntoView({ block: "nearest" });
  }, [errorMessage]);

  return (
    <div ref={bannerRef} className="error-banner" role="alert">
      <div className="error-banner-title">Something went wrong</div>
      <div className="error-banner-message">{errorMessage}</div>
    </div>
  );
}
